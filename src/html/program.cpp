#include "html/program.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/command_line.h"
#include "cli/database.h"
#include "cli/paths.h"
#include "guide/guide.h"
#include "html/site.h"

namespace brevix::html {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: brevix-html [-o DIR] DATABASE\n"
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
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "\n"
    "Exit status: 0 site written, 2 site written but parts of the database could\n"
    "not be read (listed on standard error and on index.html), 1 no site written.\n";

constexpr const char* kVersion = "brevix-html (Brevix) release 2026-12-12\n";

// Whether a file of this name in the site's directory could be one the site writes.
bool site_may_write(const std::string& name, const std::string& base) {
  if (name == "index.html" || name == "search.html" || name == "style.css" ||
      name == "search-index.js") {
    return true;
  }
  const std::string pages = base.substr(0, 4) + "_";
  return name.ends_with(".html") && (name.starts_with(pages) || name.starts_with("extra-"));
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // The same command line as brevix: options anywhere, -- ends them, the first operand is the
  // database and its directory part stays apart from its name.
  const CommandLine a = parse_command_line(argc, argv);
  if (a.help) {
    std::fputs(kUsage, out);
    return kSiteComplete;
  }
  if (a.version) {
    std::fputs(kVersion, out);
    return kSiteComplete;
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
  const std::string& db_path = db.path;
  const std::string& file_name = db.arg.name;
  const std::string& base = db.arg.base;
  std::optional<guide::Guide> g = guide::Guide::open(db_path);
  if (!g) {
    std::fprintf(err, "brevix-html: cannot read '%s': %s\n", db_path.c_str(),
                 reason(errno).c_str());
    return kSiteFailed;
  }
  const fs::path dir = a.output_dir ? fs::path(*a.output_dir) : fs::path(base + "-html");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(err, "brevix-html: cannot create directory '%s'\n", dir.string().c_str());
    return kSiteFailed;
  }

  // The database may lie in the site's directory, but not under a name the site writes.
  if (fs::equivalent(dir / file_name, db_path, ec) && site_may_write(file_name, base)) {
    std::fprintf(err,
                 "brevix-html: the site would replace the database '%s'; choose another "
                 "directory with -o\n",
                 (dir / file_name).string().c_str());
    return kSiteFailed;
  }
  const SiteOptions options{base, file_name, fs::path(db_path)};
  const SiteResult r = write_site(*g, dir, options, [&](const Damage& d) {
    std::fprintf(err, "brevix-html: byte %lld: %s\n", static_cast<long long>(d.offset),
                 d.why.c_str());
  });
  if (!r.written) {
    if (r.is_database) {
      std::fprintf(err,
                   "brevix-html: the site would replace the database '%s'; choose another "
                   "directory with -o\n",
                   (dir / r.failed_path).string().c_str());
    } else {
      std::fprintf(err, "brevix-html: cannot write to '%s'\n",
                   (dir / r.failed_path).string().c_str());
    }
    return kSiteFailed;
  }
  std::fprintf(out, "Read %s: %d %s, %d source %s, %ld %s.\n", db_path.c_str(), r.menus,
               r.menus == 1 ? "menu" : "menus", r.files, r.files == 1 ? "file" : "files",
               r.sections, r.sections == 1 ? "section" : "sections");
  std::fprintf(out, "Wrote %d %s to %s; open %s\n", r.pages + 2,
               r.pages + 2 == 1 ? "page" : "pages", dir.string().c_str(),
               (dir / "index.html").string().c_str());
  if (r.damage > 0) {
    std::fprintf(err,
                 "brevix-html: %ld %s of the database could not be read; index.html lists %s\n",
                 r.damage, r.damage == 1 ? "part" : "parts", r.damage == 1 ? "it" : "them");
    return kSiteDamaged;
  }
  return kSiteComplete;
}

}  // namespace brevix::html
