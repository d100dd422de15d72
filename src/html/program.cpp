#include "html/program.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brevix_version.h"
#include "cli/command_line.h"
#include "cli/database.h"
#include "cli/paths.h"
#include "guide/guide.h"
#include "guide/naming.h"
#include "html/site.h"
#include "html/site_files.h"

namespace brevix::html {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: brevix-html [-o DIR] [--force] [--] DATABASE\n"
    "\n"
    "Writes the guide database DATABASE as a static web site into DIR: index.html\n"
    "with the title, credits and menus, one page per source file, and a search\n"
    "page that works from a local folder.\n"
    "\n"
    "  DATABASE             the database: a file name with a point names the file\n"
    "                       when it exists; else BASE.ng, then BASE.NG are read\n"
    "  -o, --output-dir DIR where the site goes (default: BASE-html in the current\n"
    "                       directory, BASE being the file name up to its first point);\n"
    "                       created with its parents when missing\n"
    "      --force          write into a directory that holds files of its own; the\n"
    "                       site replaces only the names it uses\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "  --                   end of options: DATABASE may begin with '-'\n"
    "\n"
    "Exit status: 0 site written, 2 site written but parts of the database could\n"
    "not be read (listed on standard error and on index.html), 1 failure: nothing\n"
    "written, or the site left unfinished where a file could not be written.\n";

// Whether a file of this name in the site's directory could be one the site writes.
bool site_may_write(const std::string& name, const std::string& base) {
  if (name == "index.html" || name == "search.html" || name == "style.css" || name == "search.js" ||
      (name.starts_with("search-") && name.ends_with(".js"))) {
    return true;
  }
  const std::string pages = base.substr(0, prefix_bytes(base)) + "_";
  return name.ends_with(".html") && (name.starts_with(pages) || name.starts_with("extra-"));
}

// brevix-html's own options beside the common ones.
constexpr OptionSpec kOptions[] = {{"force", 0, ""}};

// Text for standard output: false when it could not be written (a full disk, a closed pipe).
bool print(std::FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // The same command line as brevix: options anywhere, -- ends them, the first operand is the
  // database and its directory part stays apart from its name.
  const CommandLine a = parse_command_line(argc, argv, kOptions);
  if (a.help) {
    return print(out, kUsage) ? kSiteComplete : kSiteFailed;
  }
  if (a.version) {
    return print(out, std::string("brevix-html ") + kVersion + "\n" + kVersionNotice)
               ? kSiteComplete
               : kSiteFailed;
  }
  if (!a.error.empty() || a.operands.empty()) {
    std::fprintf(err, "brevix-html: %s\n\n%s",
                 a.error.empty() ? "no database given" : a.error.c_str(), kUsage);
    return kSiteFailed;
  }

  const Database db = find_database(a.operands[0]);
  if (!db.found()) {
    std::fprintf(err, "brevix-html: %s\n", db.message.c_str());
    return kSiteFailed;
  }
  const std::string& file_name = db.arg.name;
  const std::string& base = db.arg.base;
  std::optional<guide::Guide> g = guide::Guide::open(db.path);
  if (!g) {
    std::fprintf(err, "brevix-html: cannot read '%s': %s\n", db.path.c_str(),
                 reason(errno).c_str());
    return kSiteFailed;
  }
  const std::string dir_name = a.output_dir ? *a.output_dir : base + "-html";
  const fs::path dir = fs_path(dir_name);

  // The database may lie in the site's directory, but not under a name the site writes.
  const std::string db_in_dir = utf8_name(dir / fs_path(file_name));
  if (site_may_write(file_name, base) && same_entry(db_in_dir, db.path)) {
    std::fprintf(err,
                 "brevix-html: the site would replace the database '%s'; choose another "
                 "directory with -o\n",
                 db_in_dir.c_str());
    return kSiteFailed;
  }
  SiteFiles files(dir, fs_path(db.path));
  if (!files.claim(a.has("force"))) {
    std::fprintf(err, "brevix-html: %s\n", files.message().c_str());
    return kSiteFailed;
  }
  const SiteOptions options{base, file_name};
  const SiteResult r = write_site(*g, files, options, [&](const Damage& d) {
    std::fprintf(err, "brevix-html: byte %lld: %s\n", static_cast<long long>(d.offset),
                 d.why.c_str());
  });
  if (!r.not_a_guide.empty()) {
    std::fprintf(err, "brevix-html: '%s' is not a guide database (%s)\n", db.path.c_str(),
                 r.not_a_guide.c_str());
    return kSiteFailed;
  }
  if (!r.written) {
    std::fprintf(err, "brevix-html: %s\n", files.message().c_str());
    return kSiteFailed;
  }
  // Said before the site takes its place: a report that cannot be written fails the run, and a
  // failed run leaves the directory as it was.
  const std::string report =
      "Read " + db.path + ": " + std::to_string(r.menus) + (r.menus == 1 ? " menu, " : " menus, ") +
      std::to_string(r.files) + (r.files == 1 ? " source file, " : " source files, ") +
      std::to_string(r.sections) + (r.sections == 1 ? " section.\n" : " sections.\n") + "Wrote " +
      std::to_string(r.pages + 2) + (r.pages + 2 == 1 ? " page" : " pages") + " to " + dir_name +
      "; open " + utf8_name(dir / "index.html") + "\n";
  if (!print(out, report)) {
    return kSiteFailed;
  }
  if (!files.commit()) {
    std::fprintf(err, "brevix-html: %s\n", files.message().c_str());
    return kSiteFailed;
  }
  if (r.damage > 0) {
    std::fprintf(err,
                 "brevix-html: %ld %s of the database could not be read; index.html lists %s\n",
                 r.damage, r.damage == 1 ? "part" : "parts", r.damage == 1 ? "it" : "them");
    return kSiteDamaged;
  }
  return kSiteComplete;
}

}  // namespace brevix::html
