#include "export/program.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "cli/command_line.h"
#include "cli/database.h"
#include "cli/out_file.h"
#include "cli/reading_options.h"
#include "export/json_formatter.h"
#include "export/markdown_formatter.h"
#include "export/reading.h"
#include "export/text_formatter.h"
#include "guide/guide.h"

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

constexpr const char* kVersion = "brevix-export (Brevix) release 2026-12-12\n";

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

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err, EditionRun html) {
  const CommandLine a = parse_command_line(argc, argv, kOptions);
  if (a.help) {
    std::fputs(kUsage, out);
    return kWritten;
  }
  if (a.version) {
    std::fputs(kVersion, out);
    return kWritten;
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

  const std::string db_path = find_database(a.operands[0]);
  const DatabaseArg db_arg = split_database_arg(db_path);
  std::optional<guide::Guide> g = guide::Guide::open(db_path);
  if (!g) {
    std::fprintf(err, "brevix-export: cannot read '%s'\n", db_path.c_str());
    return kFailed;
  }

  // Where the file goes: BASE.ext in the directory named (created with its parents when
  // missing) or in the current one, or standard output.
  const std::string file_name = db_arg.base + std::string(format->extension);
  const bool to_stdout = a.output_dir && *a.output_dir == "-";
  fs::path path = file_name;
  std::error_code ec;
  if (a.output_dir && !to_stdout) {
    const fs::path dir = *a.output_dir;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
      std::fprintf(err, "brevix-export: cannot create directory '%s'\n", dir.string().c_str());
      return kFailed;
    }
    path = dir / file_name;
  }
  OutFile file;
  if (to_stdout) {
#if defined(_WIN32)
    _setmode(_fileno(out), _O_BINARY);  // the bytes as written, no CR before each LF
#endif
    file = OutFile::over(out);
  } else {
    if (fs::equivalent(path, db_path, ec)) {
      std::fprintf(err,
                   "brevix-export: the output would replace the database '%s'; choose another "
                   "with -o\n",
                   path.string().c_str());
      return kFailed;
    }
    file = OutFile::create(path.string());
    if (!file.is_open()) {
      std::fprintf(err, "brevix-export: cannot write to '%s'\n", path.string().c_str());
      return kFailed;
    }
  }

  Front front;
  front.db_name = db_arg.name;
  front.code_page = reading.code_page;
  front.title = &g->title();
  front.credits = &g->credits();
  front.menus = &g->menus();
  const std::unique_ptr<Formatter> f = formatter(format->name, file, *reading.code_page);
  const Summary s = read_in_order(*g, db_arg.base, std::move(front), *f, [&](const Damage& d) {
    std::fprintf(err, "brevix-export: byte %lld: %s\n", static_cast<long long>(d.offset),
                 d.why.c_str());
  });
  const std::string shown = to_stdout ? "standard output" : path.string();
  if (!file.close()) {
    std::fprintf(err, "brevix-export: cannot write to '%s'\n", shown.c_str());
    if (!to_stdout) {
      fs::remove(path, ec);  // a part of the file is no file of the guide
    }
    return kFailed;
  }
  if (!to_stdout) {
    std::fprintf(out, "Read %s: %d %s, %d source %s, %ld %s.\n", db_path.c_str(), s.menus,
                 s.menus == 1 ? "menu" : "menus", s.files, s.files == 1 ? "file" : "files",
                 s.sections, s.sections == 1 ? "section" : "sections");
    std::fprintf(out, "Wrote %s\n", shown.c_str());
  }
  if (s.damage > 0) {
    std::fprintf(err, "brevix-export: %ld %s of the database could not be read; %s lists %s\n",
                 s.damage, s.damage == 1 ? "part" : "parts",
                 to_stdout ? "the output" : path.filename().string().c_str(),
                 s.damage == 1 ? "it" : "them");
    return kDamaged;
  }
  return kWritten;
}

}  // namespace brevix::exporter
