/*
 * Runs brevix-export: run() parses the options, answers help and version, hands the html format to
 * the EditionRun it is given, and otherwise picks one of the one-file formats and exports either
 * one guide or a collection. export_guide opens and checks the database, chooses where the file
 * goes, lets read_in_order feed a Formatter chosen by name, and then reports, gives the temporary
 * file its name and returns a status. On each failure after the output is chosen, the temporary
 * file and the directories this run made are removed. export_collection wraps export_guide per
 * guide for run_collection.
 */
#include "export/program.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "brevix_version.h"
#include "cli/collection.h"
#include "cli/command_line.h"
#include "cli/database.h"
#include "cli/interrupt.h"
#include "cli/out_file.h"
#include "cli/paths.h"
#include "cli/reading_options.h"
#include "export/json_formatter.h"
#include "export/markdown_formatter.h"
#include "export/reading.h"
#include "export/text_formatter.h"
#include "guide/guide.h"
#include "guide/recognize.h"

namespace brevix::exporter {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: brevix-export [-f FORMAT] [-o DIR] [--codepage CP] [--lang TAG] [-r] [-j N]\n"
    "                     DATABASE...\n"
    "\n"
    "Writes the guide database DATABASE in one of its reading editions. With several\n"
    "databases and -o DIR, each guide's output goes into DIR/BASE (the sites make\n"
    "a library in DIR, as brevix-html writes it).\n"
    "\n"
    "  DATABASE             the database's path; without an extension DATABASE.ng,\n"
    "                       then DATABASE.NG are tried when DATABASE does not exist\n"
    "  -f, --format FORMAT  html      the static web site, as brevix-html writes it\n"
    "                                 (the default)\n"
    "                       json      one file BASE.json, in the shape of\n"
    "                                 share/brevix/guide.schema.json\n"
    "                       markdown  one file BASE.md (CommonMark)\n"
    "                       text      one file BASE.txt (UTF-8 plain text)\n"
    "  -o, --output-dir DIR html: the site's directory (default: BASE-html); else\n"
    "                       where BASE.json, BASE.md or BASE.txt goes (default: the\n"
    "                       current directory), or - for standard output; created\n"
    "                       with its parents when missing. BASE is the database's\n"
    "                       file name up to its first point\n"
    "      --codepage CP    the DOS code page the guide's text is read in: 437 (the\n"
    "                       default), 737, 775, 850, 852, 855, 857, 860, 861, 862,\n"
    "                       863, 865, 866, 869\n"
    "      --lang TAG       the language the site's pages declare (default: en)\n"
    "  -r, --recursive      a folder among the databases stands for every *.ng and\n"
    "                       *.NG file below it\n"
    "  -j, --jobs N         write N guides at once (default: one per core)\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "\n"
    "Exit status: 0 written, 2 written but parts of the database could not be read\n"
    "(listed on standard error and in the output), 1 nothing written; with several\n"
    "databases, the worst of these.\n";

// brevix-export's own options, beside those of every program.
constexpr OptionDef kOptions[] = {
    {"format", 'f', "a format"},
    {"codepage", 0, "a code page"},
    {"lang", 0, "a language tag"},
    kRecursiveOption,
    kJobsOption,
};

// The formats written as one file, with the extension each file gets.
struct FileFormat {
  std::string_view name;
  std::string_view extension;
};
// run() matches `name` against the chosen format; `extension` is appended to the database's base
// name.
constexpr FileFormat kFileFormats[] = {{"json", ".json"}, {"markdown", ".md"}, {"text", ".txt"}};

// Any name other than json or markdown gets the text formatter.
std::unique_ptr<Formatter> formatter(std::string_view format, OutFile& file,
                                     const guide::CodePage& page) {
  if (format == "json") {
    return std::make_unique<JsonFormatter>(file, page);
  }
  if (format == "markdown") {
    return std::make_unique<MarkdownFormatter>(file, page);
  }
  return std::make_unique<TextFormatter>(file, page);
}

// Text for standard output: false when it could not be written (a full disk, a closed pipe).
bool print(std::FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  // A write failure shows up in the flush result or the stream's error flag.
  return std::fflush(out) == 0 && !std::ferror(out);
}

// What became of one guide's file.
struct Exported {
  // Starts as kFailed, so each early return through `fail` reports failure.
  int status = kFailed;
  long files = 0;
  std::string lost;  // why no file was written, or what could not be read; one line
};

// Writes one guide in a format of one file into `output_dir` (or the current directory, or
// standard output for "-"), reporting on out and err as a run with this guide alone does.
Exported export_guide(const Database& db, const std::optional<std::string>& output_dir,
                      const FileFormat& format, const ReadingOptions& reading, std::FILE* out,
                      std::FILE* err) {
  Exported x;
  // Prints the message, keeps it as the reason and returns a copy of the result with its status
  // still kFailed.
  const auto fail = [&](const std::string& message) {
    std::fprintf(err, "brevix-export: %s\n", message.c_str());
    x.lost = message;
    return x;
  };
  if (!db.found()) {
    return fail(db.message);
  }
  const std::string& db_path = db.path;
  const DatabaseArg& db_arg = db.arg;
  std::optional<guide::Guide> g = guide::Guide::open(db_path);
  if (!g) {
    // errno is read at once, before other calls can change it.
    const int e = errno;
    return fail("cannot read '" + db_path + "': " + reason(e));
  }
  // An empty reason means the file passed as a guide.
  if (const std::string why = guide::why_not_a_guide(*g, g->file_table()); !why.empty()) {
    return fail("'" + db_path + "' is not a guide database (" + why + ")");
  }

  // Where the file goes: BASE.ext in the directory named (made with its parents when missing)
  // or in the current one, or standard output. A file is written under a temporary name and
  // takes its name only when it is complete: a failed run leaves what stood there before.
  const std::string file_name = db_arg.base + std::string(format.extension);
  const bool to_stdout = output_dir && *output_dir == "-";
  std::string path = file_name;
  std::vector<std::string> made;  // directories this run made, the deepest last
  // Removes the made directories in reverse order of creation, deepest first, so a child goes
  // before its parent.
  const auto take_back = [&] {
    for (auto d = made.rbegin(); d != made.rend(); ++d) {
      remove_empty_directory(*d);
    }
  };
  if (output_dir && !to_stdout) {
    std::string why;
    const bool ok = make_directories(*output_dir, made, why);
    // Each directory made is passed to the interrupt handling, also when creation stopped partway.
    for (const std::string& d : made) {
      interrupt::made_directory(d);
    }
    if (!ok) {
      take_back();
      return fail("cannot create directory '" + *output_dir + "': " + why);
    }
    // For base "guide" in markdown the file is "guide.md" under the directory's prefix.
    path = dir_prefix(*output_dir) + file_name;
  }
  OutFile file;
  if (to_stdout) {
#if defined(_WIN32)
    _setmode(_fileno(out), _O_BINARY);  // the bytes as written, no CR before each LF
#endif
    file = OutFile::over(out);
  } else {
    // Checked before anything is created, since writing there would replace the database being
    // read.
    if (same_entry(path, db_path)) {
      take_back();
      return fail("the output would replace the database '" + path +
                  "'; choose another directory with -o");
    }
    file = OutFile::create(path, OutFile::Naming::by_owner);
    if (!file.is_open()) {
      take_back();
      return fail("cannot write to '" + path + "': " + reason(file.error()));
    }
    // Set while the temporary file exists; cleared again once the file has its name.
    interrupt::set_note("brevix-export: interrupted; '" + path + "' was not written\n");
  }

  Front front;
  front.db_name = db.name;
  front.code_page = reading.code_page;
  front.title = &g->title();
  front.credits = &g->credits();
  front.menus = &g->menus();
  const std::unique_ptr<Formatter> f = formatter(format.name, file, *reading.code_page);
  // Each unreadable part is reported on err as it is met; the summary counts what was read and
  // what was damaged.
  const Summary s = read_in_order(*g, db_arg.base, std::move(front), *f, [&](const Damage& d) {
    std::fprintf(err, "brevix-export: byte %lld: %s\n", static_cast<long long>(d.offset),
                 d.why.c_str());
  });
  const std::string shown = to_stdout ? "standard output" : path;
  // The temporary path is taken before close(), since the file is renamed or removed by it
  // afterwards.
  const std::string temp = file.temp_path();
  // A failed close with no recorded error becomes EIO.
  int failure = file.close() ? 0 : (file.error() != 0 ? file.error() : EIO);
  // Standard output is not closed, so its flush and error flag decide success instead.
  if (failure == 0 && to_stdout && (std::fflush(out) != 0 || std::ferror(out))) {
    failure = errno != 0 ? errno : EIO;
  }
  if (failure == 0 && !to_stdout) {
    // Said before the file takes its name: a report that cannot be written fails the run, and
    // a failed run leaves the name as it was.
    const std::string report =
        "Read " + db_path + ": " + std::to_string(s.menus) +
        (s.menus == 1 ? " menu, " : " menus, ") + std::to_string(s.files) +
        (s.files == 1 ? " source file, " : " source files, ") + std::to_string(s.sections) +
        (s.sections == 1 ? " section.\n" : " sections.\n") + "Wrote " + shown + "\n";
    if (!print(out, report)) {
      remove_name(temp);
      take_back();
      x.lost = "standard output could not be written";
      return x;
    }
    // The rename and the bookkeeping after it run under an interrupt::Hold.
    interrupt::Hold hold;
    failure = replace_name(temp, path);
    if (failure == 0) {
      // The made directories now hold the finished file and are kept.
      interrupt::keep_made_directories();
      interrupt::set_note("");
    }
  }
  if (failure != 0) {
    if (!to_stdout) {
      remove_name(temp);  // a part of the file is no file of the guide
      take_back();
    }
    return fail("cannot write to '" + shown + "': " + reason(failure));
  }
  // Output to standard output counts as no file written.
  x.files = to_stdout ? 0 : 1;
  // A damaged guide keeps its file but returns kDamaged; with 3 parts the reason reads "3 parts of
  // the database could not be read".
  if (s.damage > 0) {
    std::fprintf(err, "brevix-export: %ld %s of the database could not be read; %s lists %s\n",
                 s.damage, s.damage == 1 ? "part" : "parts",
                 to_stdout ? "the output" : file_name.c_str(), s.damage == 1 ? "it" : "them");
    x.lost = std::to_string(s.damage) + (s.damage == 1 ? " part" : " parts") +
             " of the database could not be read";
    x.status = kDamaged;
    return x;
  }
  x.status = kWritten;
  return x;
}

// Several guides: a file each.
int export_collection(const CommandLine& a, const FileFormat& format, const ReadingOptions& reading,
                      std::FILE* out, std::FILE* err) {
  CollectionPlan plan = plan_collection(a);
  // Checked only when planning found no error: several guides cannot share standard output.
  if (plan.error.empty() && a.output_dir && *a.output_dir == "-" && plan.guides.size() > 1) {
    plan.error =
        "standard output (-o -) takes one guide, not " + std::to_string(plan.guides.size());
  }
  if (!plan.error.empty()) {
    std::fprintf(err, "brevix-export: %s\n\n%s", plan.error.c_str(), kUsage);
    return kFailed;
  }
  CollectionProgram program;
  program.name = "brevix-export";
  program.files = "files";
  program.blank_after_guide = true;
  // Without -o, each file goes into the current directory, named by the base name.
  program.claims = [&](const CollectionGuide& g) {
    // Two guides of the same base name, e.g. a/x.ng and b/x.ng, claim the same key here.
    const std::string name = g.db.arg.base + std::string(format.extension);
    return std::vector<OutputClaim>{{directory_key(".") + "/" + name, name}};
  };
  program.run = [&](const CollectionGuide& g, std::FILE* o, std::FILE* e) {
    // An empty out_dir means no directory was given, so the file goes into the current directory.
    const std::optional<std::string> dir =
        g.out_dir.empty() ? std::nullopt : std::optional<std::string>(g.out_dir);
    const Exported x = export_guide(g.db, dir, format, reading, o, e);
    // The status is passed on together with its word, the file count and the reason.
    return GuideOutcome{x.status,
                        x.status == kWritten   ? "written"
                        : x.status == kDamaged ? "damaged"
                                               : "failed",
                        x.files, x.lost};
  };
  program.interrupt_note = [](const std::string& finished) {
    return "brevix-export: interrupted; " + finished + "\n";
  };
  return run_collection(plan, program, out, err);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, EditionRun html) {
  const CommandLine a = parse_command_line(argc, argv, kOptions);
  if (a.help) {
    // Help succeeds only if its text reaches standard output.
    return print(out, kUsage) ? kWritten : kFailed;
  }
  if (a.version) {
    return print(out, std::string("brevix-export ") + kVersion + "\n" + kVersionNotice) ? kWritten
                                                                                        : kFailed;
  }
  // A parse error is reported before the missing operand; either way the usage follows.
  if (!a.error.empty() || a.operands.empty()) {
    std::fprintf(err, "brevix-export: %s\n\n%s",
                 a.error.empty() ? "no database given" : a.error.c_str(), kUsage);
    return kFailed;
  }
  // "html" is the format when none is given.
  const ReadingOptions reading = reading_options(a, "html");
  if (!reading.error.empty()) {
    std::fprintf(err, "brevix-export: %s\n", reading.error.c_str());
    return kFailed;
  }
  if (reading.format == "html") {
    // The html edition gets the whole command line to parse for itself.
    return html(argc, argv, out, err, "brevix-export");
  }
  const FileFormat* format = nullptr;
  // The names are distinct, so at most one entry matches.
  for (const FileFormat& f : kFileFormats) {
    if (f.name == reading.format) {
      format = &f;
    }
  }
  if (format == nullptr) {
    std::fprintf(err,
                 "brevix-export: unknown format '%s'; known formats: html, json, markdown, "
                 "text\n",
                 reading.format.c_str());
    return kFailed;
  }

  if (is_collection(a)) {
    return export_collection(a, *format, reading, out, err);
  }
  // One guide: the first operand is looked up, and export_guide reports one that is not found.
  return export_guide(find_database(a.operands[0]), a.output_dir, *format, reading, out, err)
      .status;
}

}  // namespace brevix::exporter
