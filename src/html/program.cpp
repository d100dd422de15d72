#include "html/program.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "brevix_version.h"
#include "cli/collection.h"
#include "cli/command_line.h"
#include "cli/database.h"
#include "cli/interrupt.h"
#include "cli/paths.h"
#include "cli/reading_options.h"
#include "guide/guide.h"
#include "guide/naming.h"
#include "html/glyphs.h"
#include "html/library.h"
#include "html/markup.h"
#include "html/site.h"
#include "html/site_files.h"

namespace brevix::html {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: brevix-html [-o DIR] [--force] [--codepage CP] [--lang TAG] [-r] [-j N]\n"
    "                   [--] DATABASE...\n"
    "\n"
    "Writes the guide database DATABASE as a static web site into DIR: index.html\n"
    "with the title, credits and menus, one page per source file, and a search\n"
    "page that works from a local folder. With several databases and -o DIR, a\n"
    "library: each guide's site in DIR/BASE, and DIR/index.html listing them all\n"
    "with a search page that searches every guide.\n"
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
    "  -r, --recursive      a folder among the databases stands for every *.ng and\n"
    "                       *.NG file below it\n"
    "  -j, --jobs N         write N sites at once (default: one per core)\n"
    "  -f, --format html    the only format of brevix-html; brevix-export writes the\n"
    "                       others\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "  --                   end of options: DATABASE may begin with '-'\n"
    "\n"
    "Exit status: 0 site written, 2 site written but parts of the database could\n"
    "not be read (listed on standard error and on index.html), 1 no site written\n"
    "(the directory is as it was); with several databases, the worst of these.\n";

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
constexpr OptionDef kOptions[] = {
    {"force", 0, ""},
    {"format", 'f', "a format"},
    {"codepage", 0, "a code page"},
    {"lang", 0, "a language tag"},
    kRecursiveOption,
    kJobsOption,
};

// Text for standard output: false when it could not be written (a full disk, a closed pipe).
bool print(std::FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  return std::fflush(out) == 0 && !std::ferror(out);
}

// What a site is written with, beside its database and directory.
struct PublishOptions {
  bool force = false;
  const guide::CodePage* code_page = &guide::CodePage::cp437();
  std::string lang = "en";
  bool in_library = false;  // its pages link back to the library in the directory above
};

// What became of a site.
struct Published {
  int status = kSiteFailed;
  long pages = 0;    // pages written
  long damage = 0;   // parts of the database that could not be read
  std::string lost;  // why no site was written, or what could not be read; one line
  std::string title_html, title_js, credit_html;  // for a library's index
};

// Writes the site of one guide into `output_dir` (default: BASE-html), reporting on out and err
// as a run with this guide alone does.
Published publish(const Database& db, const std::optional<std::string>& output_dir,
                  const PublishOptions& o, std::FILE* out, std::FILE* err,
                  const std::string& name) {
  Published p;
  const auto fail = [&](const std::string& message) {
    std::fprintf(err, "%s: %s\n", name.c_str(), message.c_str());
    p.lost = message;
    return p;
  };
  if (!db.found()) {
    return fail(db.message);
  }
  const std::string& file_name = db.name;
  const std::string& base = db.arg.base;
  std::optional<guide::Guide> g = guide::Guide::open(db.path);
  if (!g) {
    const int e = errno;
    return fail("cannot read '" + db.path + "': " + reason(e));
  }
  const std::string dir_name = output_dir ? *output_dir : base + "-html";
  const fs::path dir = fs_path(dir_name);

  // The database may lie in the site's directory, but not under a name the site writes.
  const std::string db_in_dir = utf8_name(dir / fs_path(file_name));
  if (site_may_write(file_name, base) && same_entry(db_in_dir, db.path)) {
    return fail("the site would replace the database '" + db_in_dir +
                "'; choose another directory with -o");
  }
  SiteFiles files(dir, fs_path(db.path));
  if (!files.claim(o.force)) {
    return fail(files.message());
  }
  SiteOptions options{base, file_name};
  options.code_page = o.code_page;
  options.lang = o.lang;
  options.in_library = o.in_library;
  const SiteResult r = write_site(*g, files, options, [&](const Damage& d) {
    std::fprintf(err, "%s: byte %lld: %s\n", name.c_str(), static_cast<long long>(d.offset),
                 d.why.c_str());
  });
  if (!r.not_a_guide.empty()) {
    return fail("'" + db.path + "' is not a guide database (" + r.not_a_guide + ")");
  }
  if (!r.written) {
    return fail(files.message());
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
    p.lost = "standard output could not be written";
    return p;
  }
  if (!files.commit()) {
    return fail(files.message());
  }
  p.pages = r.pages + 2;
  p.damage = r.damage;
  if (o.in_library) {
    // The title and first credit line as the pages show them.
    const std::string title = squeeze(g->title());
    p.title_html = title.empty() ? "Untitled guide" : html_text(title, *o.code_page);
    if (title.empty()) {
      p.title_js = "Untitled guide";
    } else {
      append_js(p.title_js, title, *o.code_page);
    }
    // The first credit line that says something: one with a letter or digit, not a box's edge.
    for (const std::string& line : g->credits()) {
      if (std::any_of(line.begin(), line.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
          })) {
        p.credit_html = html_text(squeeze(line), *o.code_page);
        break;
      }
    }
  }
  if (r.damage > 0) {
    std::fprintf(err, "%s: %ld %s of the database could not be read; index.html lists %s\n",
                 name.c_str(), r.damage, r.damage == 1 ? "part" : "parts",
                 r.damage == 1 ? "it" : "them");
    p.lost = std::to_string(r.damage) + (r.damage == 1 ? " part" : " parts") +
             " of the database could not be read";
    p.status = kSiteDamaged;
    return p;
  }
  p.status = kSiteComplete;
  return p;
}

// Several guides: a site each, and with -o SITE a library of them all in SITE.
int publish_collection(const CommandLine& a, PublishOptions options, std::FILE* out, std::FILE* err,
                       const std::string& name) {
  CollectionPlan plan = plan_collection(a);
  if (!plan.error.empty()) {
    std::fprintf(err, "%s: %s\n\n%s", name.c_str(), plan.error.c_str(), kUsage);
    return kSiteFailed;
  }
  std::optional<Library> library;
  const bool in_library = a.output_dir && plan.guides.size() > 1;
  if (in_library) {
    library.emplace(fs_path(*a.output_dir));
    if (!library->claim(options.force)) {
      std::fprintf(err, "%s: %s\n", name.c_str(), library->message().c_str());
      return kSiteFailed;
    }
    options.in_library = true;
  }
  std::vector<LibraryGuide> entries(plan.guides.size());
  CollectionProgram program;
  program.name = name;
  program.files = "pages";
  program.blank_after_guide = true;
  // Without -o, each site goes into BASE-html in the current directory.
  program.claims = [](const CollectionGuide& g) {
    const std::string dir = g.db.arg.base + "-html";
    return std::vector<OutputClaim>{{directory_key(".") + "/" + dir, "the site " + dir}};
  };
  program.run = [&](const CollectionGuide& g, std::FILE* o, std::FILE* e) {
    const std::optional<std::string> dir =
        g.out_dir.empty() ? std::nullopt : std::optional<std::string>(g.out_dir);
    const Published p = publish(g.db, dir, options, o, e, name);
    LibraryGuide& entry = entries[g.index];
    entry.db_shown = g.shown;
    entry.dir = g.db.found() && in_library ? split_database_arg(g.out_dir).name : "";
    entry.title_html = p.title_html;
    entry.title_js = p.title_js;
    entry.credit_html = p.credit_html;
    entry.pages = p.pages;
    entry.damage = p.damage;
    entry.written = p.status != kSiteFailed;
    entry.why = p.lost;
    if (library && entry.written) {
      library->add_words(g.index, fs_path(g.out_dir));
    }
    return GuideOutcome{p.status,
                        p.status == kSiteComplete  ? "written"
                        : p.status == kSiteDamaged ? "damaged"
                                                   : "failed",
                        p.pages, p.lost};
  };
  program.interrupt_note = [&](const std::string& finished) {
    return name + ": interrupted; " + finished +
           (in_library ? "; the library's index was not written\n" : "\n");
  };
  return run_collection(plan, program, out, err, [&](const std::vector<GuideOutcome>&) {
    if (!library) {
      return kSiteComplete;
    }
    const interrupt::GuideScope scope("the library: ");
    for (std::size_t k = 0; k < entries.size(); ++k) {
      if (entries[k].db_shown.empty()) {
        entries[k].db_shown = plan.guides[k].shown;
        entries[k].why = plan.guides[k].refused;
      }
    }
    if (!library->write(entries, options.lang)) {
      std::fprintf(err, "%s: %s\n", name.c_str(), library->message().c_str());
      std::fflush(err);
      return kSiteFailed;
    }
    const fs::path dir = fs_path(*a.output_dir);
    std::fprintf(out, "Wrote the library of %zu guides to %s; open %s\n\n", plan.guides.size(),
                 a.output_dir->c_str(), utf8_name(dir / "index.html").c_str());
    return kSiteComplete;
  });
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

  PublishOptions options;
  options.force = a.has("force");
  options.code_page = reading.code_page;
  options.lang = reading.lang;
  if (is_collection(a)) {
    return publish_collection(a, options, out, err, name);
  }
  return publish(find_database(a.operands[0]), a.output_dir, options, out, err, name).status;
}

}  // namespace brevix::html
