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
    "usage: brevix-export [-f FORMAT] [-o DIR] [--codepage CP] [--lang TAG] DATABASE\n"
    "\n"
    "Writes the guide database DATABASE in one of its reading editions.\n"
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
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "\n"
    "Exit status: 0 written, 2 written but parts of the database could not be read\n"
    "(listed on standard error and in the output), 1 nothing written.\n";

// brevix-export's own options, beside those of every program.
constexpr OptionSpec kOptions[] = {
    {"format", 'f', "a format"},
    {"codepage", 0, "a code page"},
    {"lang", 0, "a language tag"},
};

// The formats written as one file, with the extension each file gets.
struct FileFormat {
  std::string_view name;
  std::string_view extension;
};
constexpr FileFormat kFileFormats[] = {{"json", ".json"}, {"markdown", ".md"}, {"text", ".txt"}};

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
  return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, EditionRun html) {
  const CommandLine a = parse_command_line(argc, argv, kOptions);
  if (a.help) {
    return print(out, kUsage) ? kWritten : kFailed;
  }
  if (a.version) {
    return print(out, std::string("brevix-export ") + kVersion + "\n" + kVersionNotice) ? kWritten
                                                                                        : kFailed;
  }
  if (!a.error.empty() || a.operands.empty()) {
    std::fprintf(err, "brevix-export: %s\n\n%s",
                 a.error.empty() ? "no database given" : a.error.c_str(), kUsage);
    return kFailed;
  }
  const ReadingOptions reading = reading_options(a, "html");
  if (!reading.error.empty()) {
    std::fprintf(err, "brevix-export: %s\n", reading.error.c_str());
    return kFailed;
  }
  if (reading.format == "html") {
    return html(argc, argv, out, err, "brevix-export");
  }
  const FileFormat* format = nullptr;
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

  const Database db = find_database(a.operands[0]);
  if (!db.found()) {
    std::fprintf(err, "brevix-export: %s\n", db.message.c_str());
    return kFailed;
  }
  const std::string& db_path = db.path;
  const DatabaseArg& db_arg = db.arg;
  std::optional<guide::Guide> g = guide::Guide::open(db_path);
  if (!g) {
    std::fprintf(err, "brevix-export: cannot read '%s': %s\n", db_path.c_str(),
                 reason(errno).c_str());
    return kFailed;
  }
  if (const std::string why = guide::why_not_a_guide(*g, g->file_table()); !why.empty()) {
    std::fprintf(err, "brevix-export: '%s' is not a guide database (%s)\n", db_path.c_str(),
                 why.c_str());
    return kFailed;
  }

  // Where the file goes: BASE.ext in the directory named (made with its parents when missing)
  // or in the current one, or standard output. A file is written under a temporary name and
  // takes its name only when it is complete: a failed run leaves what stood there before.
  const std::string file_name = db_arg.base + std::string(format->extension);
  const bool to_stdout = a.output_dir && *a.output_dir == "-";
  std::string path = file_name;
  std::vector<std::string> made;  // directories this run made, the deepest last
  const auto take_back = [&] {
    for (auto d = made.rbegin(); d != made.rend(); ++d) {
      remove_empty_directory(*d);
    }
  };
  if (a.output_dir && !to_stdout) {
    std::string why;
    const bool ok = make_directories(*a.output_dir, made, why);
    for (const std::string& d : made) {
      interrupt::made_directory(d);
    }
    if (!ok) {
      std::fprintf(err, "brevix-export: cannot create directory '%s': %s\n", a.output_dir->c_str(),
                   why.c_str());
      take_back();
      return kFailed;
    }
    path = dir_prefix(*a.output_dir) + file_name;
  }
  OutFile file;
  if (to_stdout) {
#if defined(_WIN32)
    _setmode(_fileno(out), _O_BINARY);  // the bytes as written, no CR before each LF
#endif
    file = OutFile::over(out);
  } else {
    if (same_entry(path, db_path)) {
      std::fprintf(err,
                   "brevix-export: the output would replace the database '%s'; choose another "
                   "directory with -o\n",
                   path.c_str());
      take_back();
      return kFailed;
    }
    file = OutFile::create(path, OutFile::Naming::by_owner);
    if (!file.is_open()) {
      std::fprintf(err, "brevix-export: cannot write to '%s': %s\n", path.c_str(),
                   reason(file.error()).c_str());
      take_back();
      return kFailed;
    }
    interrupt::set_note("brevix-export: interrupted; '" + path + "' was not written\n");
  }

  Front front;
  front.db_name = db.name;
  front.code_page = reading.code_page;
  front.title = &g->title();
  front.credits = &g->credits();
  front.menus = &g->menus();
  const std::unique_ptr<Formatter> f = formatter(format->name, file, *reading.code_page);
  const Summary s = read_in_order(*g, db_arg.base, std::move(front), *f, [&](const Damage& d) {
    std::fprintf(err, "brevix-export: byte %lld: %s\n", static_cast<long long>(d.offset),
                 d.why.c_str());
  });
  const std::string shown = to_stdout ? "standard output" : path;
  const std::string temp = file.temp_path();
  int failure = file.close() ? 0 : (file.error() != 0 ? file.error() : EIO);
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
      return kFailed;
    }
    interrupt::Hold hold;
    failure = replace_name(temp, path);
    if (failure == 0) {
      interrupt::keep_made_directories();
      interrupt::set_note("");
    }
  }
  if (failure != 0) {
    std::fprintf(err, "brevix-export: cannot write to '%s': %s\n", shown.c_str(),
                 reason(failure).c_str());
    if (!to_stdout) {
      remove_name(temp);  // a part of the file is no file of the guide
      take_back();
    }
    return kFailed;
  }
  if (s.damage > 0) {
    std::fprintf(err, "brevix-export: %ld %s of the database could not be read; %s lists %s\n",
                 s.damage, s.damage == 1 ? "part" : "parts",
                 to_stdout ? "the output" : file_name.c_str(), s.damage == 1 ? "it" : "them");
    return kDamaged;
  }
  return kWritten;
}

}  // namespace brevix::exporter
