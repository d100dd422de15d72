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
#include "cli/reading_options.h"
#include "guide/guide.h"
#include "guide/naming.h"
#include "html/site.h"
#include "html/site_files.h"

namespace brevix::html {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: brevix-html [-o DIR] [--force] [--codepage CP] [--lang TAG] [--] DATABASE\n"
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
    "      --codepage CP    the DOS code page the guide's text is shown in: 437 (the\n"
    "                       default), 737, 775, 850, 852, 855, 857, 860, 861, 862,\n"
    "                       863, 865, 866, 869\n"
    "      --lang TAG       the language the pages declare (default: en)\n"
    "  -f, --format html    the only format of brevix-html; brevix-export writes the\n"
    "                       others\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "  --                   end of options: DATABASE may begin with '-'\n"
    "\n"
    "Exit status: 0 site written, 2 site written but parts of the database could\n"
    "not be read (listed on standard error and on index.html), 1 no site written\n"
    "(the directory is as it was).\n";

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
constexpr OptionSpec kOptions[] = {
    {"force", 0, ""},
    {"format", 'f', "a format"},
    {"codepage", 0, "a code page"},
    {"lang", 0, "a language tag"},
};

// Text for standard output: false when it could not be written (a full disk, a closed pipe).
bool print(std::FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        std::string_view program) {
  const std::string name(program);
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
    std::fprintf(err, "%s: %s\n\n%s", name.c_str(),
                 a.error.empty() ? "no database given" : a.error.c_str(), kUsage);
    return kSiteFailed;
  }
  const ReadingOptions reading = reading_options(a, "html");
  if (!reading.error.empty()) {
    std::fprintf(err, "%s: %s\n", name.c_str(), reading.error.c_str());
    return kSiteFailed;
  }
  if (reading.format != "html") {
    std::fprintf(err,
                 "%s: writes the format html only, not '%s' (brevix-export writes json, "
                 "markdown and text)\n",
                 name.c_str(), reading.format.c_str());
    return kSiteFailed;
  }

  const Database db = find_database(a.operands[0]);
  if (!db.found()) {
    std::fprintf(err, "%s: %s\n", name.c_str(), db.message.c_str());
    return kSiteFailed;
  }
  const std::string& file_name = db.name;
  const std::string& base = db.arg.base;
  std::optional<guide::Guide> g = guide::Guide::open(db.path);
  if (!g) {
    std::fprintf(err, "%s: cannot read '%s': %s\n", name.c_str(), db.path.c_str(),
                 reason(errno).c_str());
    return kSiteFailed;
  }
  const std::string dir_name = a.output_dir ? *a.output_dir : base + "-html";
  const fs::path dir = fs_path(dir_name);

  // The database may lie in the site's directory, but not under a name the site writes.
  const std::string db_in_dir = utf8_name(dir / fs_path(file_name));
  if (site_may_write(file_name, base) && same_entry(db_in_dir, db.path)) {
    std::fprintf(err,
                 "%s: the site would replace the database '%s'; choose another "
                 "directory with -o\n",
                 name.c_str(), db_in_dir.c_str());
    return kSiteFailed;
  }
  SiteFiles files(dir, fs_path(db.path));
  if (!files.claim(a.has("force"))) {
    std::fprintf(err, "%s: %s\n", name.c_str(), files.message().c_str());
    return kSiteFailed;
  }
  SiteOptions options{base, file_name};
  options.code_page = reading.code_page;
  options.lang = reading.lang;
  const SiteResult r = write_site(*g, files, options, [&](const Damage& d) {
    std::fprintf(err, "%s: byte %lld: %s\n", name.c_str(), static_cast<long long>(d.offset),
                 d.why.c_str());
  });
  if (!r.not_a_guide.empty()) {
    std::fprintf(err, "%s: '%s' is not a guide database (%s)\n", name.c_str(), db.path.c_str(),
                 r.not_a_guide.c_str());
    return kSiteFailed;
  }
  if (!r.written) {
    std::fprintf(err, "%s: %s\n", name.c_str(), files.message().c_str());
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
    std::fprintf(err, "%s: %s\n", name.c_str(), files.message().c_str());
    return kSiteFailed;
  }
  if (r.damage > 0) {
    std::fprintf(err, "%s: %ld %s of the database could not be read; index.html lists %s\n",
                 name.c_str(), r.damage, r.damage == 1 ? "part" : "parts",
                 r.damage == 1 ? "it" : "them");
    return kSiteDamaged;
  }
  return kSiteComplete;
}

}  // namespace brevix::html
