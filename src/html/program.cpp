#include "html/program.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/command_line.h"
#include "cli/database.h"
#include "cli/reading_options.h"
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
    "  DATABASE             the database's path; without an extension DATABASE.ng,\n"
    "                       then DATABASE.NG are tried when DATABASE does not exist\n"
    "  -o, --output-dir DIR where the site goes (default: BASE-html in the current\n"
    "                       directory, BASE being the file name up to its first point);\n"
    "                       created with its parents when missing\n"
    "      --codepage CP    the DOS code page the guide's text is shown in: 437 (the\n"
    "                       default), 737, 775, 850, 852, 855, 857, 860, 861, 862,\n"
    "                       863, 865, 866, 869\n"
    "      --lang TAG       the language the pages declare (default: en)\n"
    "  -f, --format html    the only format of brevix-html; brevix-export writes the\n"
    "                       others\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "\n"
    "Exit status: 0 site written, 2 site written but parts of the database could\n"
    "not be read (listed on standard error and on index.html), 1 no site written.\n";

constexpr const char* kVersion = "brevix-html (Brevix) release 2026-12-12\n";

// brevix-html's own options, beside those of every program.
constexpr OptionSpec kOptions[] = {
    {"format", 'f', "a format"},
    {"codepage", 0, "a code page"},
    {"lang", 0, "a language tag"},
};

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

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
        std::string_view program) {
  const std::string name(program);
  // The same command line as brevix: options anywhere, -- ends them, the first operand is the
  // database and its directory part stays apart from its name.
  const CommandLine a = parse_command_line(argc, argv, kOptions);
  if (a.help) {
    std::fputs(kUsage, out);
    return kSiteComplete;
  }
  if (a.version) {
    std::fputs(kVersion, out);
    return kSiteComplete;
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

  const std::string db_path = find_database(a.operands[0]);
  const DatabaseArg db_arg = split_database_arg(db_path);
  const std::string& file_name = db_arg.name;
  const std::string& base = db_arg.base;
  std::optional<guide::Guide> g = guide::Guide::open(db_path);
  if (!g) {
    std::fprintf(err, "%s: cannot read '%s'\n", name.c_str(), db_path.c_str());
    return kSiteFailed;
  }
  const fs::path dir = a.output_dir ? fs::path(*a.output_dir) : fs::path(base + "-html");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(err, "%s: cannot create directory '%s'\n", name.c_str(), dir.string().c_str());
    return kSiteFailed;
  }

  // The database may lie in the site's directory, but not under a name the site writes.
  if (fs::equivalent(dir / file_name, db_path, ec) && site_may_write(file_name, base)) {
    std::fprintf(err,
                 "%s: the site would replace the database '%s'; choose another "
                 "directory with -o\n",
                 name.c_str(), (dir / file_name).string().c_str());
    return kSiteFailed;
  }
  const SiteOptions options{base, file_name, fs::path(db_path), {reading.code_page, reading.lang}};
  const SiteResult r = write_site(*g, dir, options, [&](const Damage& d) {
    std::fprintf(err, "%s: byte %lld: %s\n", name.c_str(), static_cast<long long>(d.offset),
                 d.why.c_str());
  });
  if (!r.written) {
    if (r.is_database) {
      std::fprintf(err,
                   "%s: the site would replace the database '%s'; choose another "
                   "directory with -o\n",
                   name.c_str(), (dir / r.failed_path).string().c_str());
    } else {
      std::fprintf(err, "%s: cannot write to '%s'\n", name.c_str(),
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
    std::fprintf(err, "%s: %ld %s of the database could not be read; index.html lists %s\n",
                 name.c_str(), r.damage, r.damage == 1 ? "part" : "parts",
                 r.damage == 1 ? "it" : "them");
    return kSiteDamaged;
  }
  return kSiteComplete;
}

}  // namespace brevix::html
