#include "convert/driver.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brevix_version.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/database.h"
#include "cli/interrupt.h"
#include "cli/out_file.h"
#include "cli/paths.h"
#include "convert/boundary_scan.h"
#include "convert/error_report.h"
#include "convert/menu_pass.h"
#include "convert/run_state.h"
#include "convert/salvage.h"
#include "convert/source_pass.h"
#include "guide/naming.h"

namespace brevix {

namespace {

// Options of brevix beside those every program takes.
constexpr OptionSpec kOwnOptions[] = {
    {"salvage", 0, ""},  // write what can be read of a damaged guide
};

void print_banner(Console& con) {
  con.print("\nBrevix, from the Brevix project\n");
  con.print("Guide database to source converter, release 2026-12-12 - ");
  con.print("free software, without warranty\n");
  con.print("Written by the Brevix developers\n");
  // A rule of 70 box-drawing bytes in the console's code page (437 or 850), or the same line
  // in UTF-8 on a terminal that shows UTF-8.
  std::string rule;
  for (int k = 0; k < 70; ++k) {
    rule += con.utf8_terminal() ? "\u2500" : "\xC4";
  }
  con.print("%s\n\n", rule.c_str());
}

void print_usage(Console& con) {
  con.print(
      "usage: brevix [--salvage] [-o DIR] [--] DATABASE[.ng]\n"
      "\n"
      "Converts a guide database back into its sources. BASE is the file name of\n"
      "DATABASE up to its first point; the database read is BASE.ng (or BASE.NG) in\n"
      "DATABASE's directory. Into that directory, or into DIR, it writes:\n"
      "  BASE                  the menu file\n"
      "  BASE.bat              the batch file that rebuilds the guide\n"
      "  XXXX_000, XXXX_001... one per source file of the guide, XXXX being the\n"
      "                        first four characters of BASE\n"
      "\n"
      "  -o, --output-dir DIR  write the files into DIR (created when missing)\n"
      "      --salvage         of a damaged database, write everything that can be read\n"
      "  -h, --help            show this text\n"
      "      --version         show the version\n"
      "  --                    end of options: DATABASE may begin with '-'\n"
      "\n"
      "Exit status 0 after a successful conversion, 1 after any failure, 2 after a\n"
      "salvage that wrote the sources of a damaged database.\n");
}

// The characters that end or redirect a command line of the batch file.
bool breaks_batch_line(char c) {
  return c == ' ' || c == '&' || c == '|' || c == '<' || c == '>' || c == '^' || c == '%' ||
         c == '"';
}

// A base name that the batch file's command lines cannot carry converts all the same; the
// console says so, and what to call the database instead.
void note_batch_unsafe_name(Console& con, const std::string& base, const std::string& db_name) {
  if (std::none_of(base.begin(), base.end(), breaks_batch_line)) {
    return;
  }
  std::string renamed = db_name;
  std::replace_if(renamed.begin(), renamed.end(), breaks_batch_line, '_');
  con.print(
      "note: the batch file's command lines cannot carry the name '%s' (a space or one of\n"
      "      & | < > ^ %% \" breaks them); rename the database to '%s' to rebuild it\n\n",
      base.c_str(), renamed.c_str());
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* console) {
  Console con{console};
  const CommandLine cl = parse_command_line(argc, argv, kOwnOptions);
  // --version names the program and its version, without the banner of a conversion.
  if (cl.version) {
    con.print("brevix %s\n%s", kVersion, kVersionNotice);
    return con.flush() ? 0 : 1;
  }
  print_banner(con);
  if (!cl.error.empty()) {
    con.print("brevix: %s\n\n", cl.error.c_str());
    print_usage(con);
    con.flush();
    return 1;
  }
  if (cl.help) {
    print_usage(con);
    return con.flush() ? 0 : 1;
  }
  if (cl.operands.empty()) {
    con.print("You must supply a database name !\n");
    con.flush();
    return 1;
  }

  // Files are named from the base name alone; they go where the database lies, or into the
  // output directory.
  const Database db = find_database(cl.operands[0]);
  const std::string& name_long = db.arg.base;
  const std::string out_dir = cl.output_dir ? dir_prefix(*cl.output_dir) : db.arg.dir;
  const std::string batch_name = out_dir + name_long + ".bat";
  const std::string menu_name = out_dir + name_long;

  std::optional<Reader> in = db.found() ? Reader::open_file(db.path) : std::nullopt;
  const int open_error = errno;
  OutFile batch;
  OutFile out;
  std::vector<std::string> made;
  std::string why;
  Error result = Error::cannot_open;  // until all three files are open
  if (!db.found()) {
    con.print("%s\n", db.message.c_str());
  } else if (!in) {
    con.print("cannot read '%s': %s\n", db.path.c_str(), reason(open_error).c_str());
  } else if (base_is_source_file_name(name_long)) {
    con.print("menu file '%s' would be overwritten by a source file\n", menu_name.c_str());
  } else if (same_entry(db.path, batch_name)) {
    con.print("the batch file would replace the database '%s'; choose another directory with -o\n",
              batch_name.c_str());
  } else if (cl.has("salvage") && !converts_whole(*in)) {
    // A damaged guide: what can be read of it, with its own ending.
    note_batch_unsafe_name(con, name_long, db.name);
    const SalvageJob job{db.path, name_long, out_dir, cl.output_dir, [&](std::string& reason) {
                           return !cl.output_dir || make_directories(*cl.output_dir, made, reason);
                         }};
    const int status = salvage(job, con);
    con.print("\n");
    interrupt::set_note("");
    return con.flush() ? status : 1;
  } else if (cl.output_dir && !make_directories(*cl.output_dir, made, why)) {
    con.print("cannot create directory '%s': %s\n", cl.output_dir->c_str(), why.c_str());
  } else if (batch = OutFile::create(batch_name); !batch.is_open()) {
    con.print("cannot write to '%s': %s\n", batch_name.c_str(), reason(batch.error()).c_str());
  } else if (out = OutFile::create(menu_name); !out.is_open()) {
    con.print("cannot write to '%s': %s\n", menu_name.c_str(), reason(out.error()).c_str());
  } else {
    note_batch_unsafe_name(con, name_long, db.name);
    interrupt::set_note("\ninterrupted: no file was written; the files are unchanged\n");
    RunState st{std::move(*in), name_long, out_dir};
    result = boundary_scan(st, con);
    if (result == Error::none) {
      result = menu_pass(st, out, batch, con);
    }
    if (result == Error::none) {
      result = source_pass(st, out, batch, con);
    }
    if (result != Error::none && result != Error::cannot_open) {
      report_error(result, st, con);
    }
  }

  // The finish: every run past the argument check ends here.
  con.print("\n");
  int status = result == Error::none ? 0 : 1;
  out.close();
  if (batch.is_open()) {
    batch.write("ngml ");
    batch.write(name_long);
    batch.write("\r\n");
    if (!batch.close()) {
      con.print("cannot write to '%s': %s\n", batch_name.c_str(), reason(batch.error()).c_str());
      status = 1;
    }
  }
  interrupt::set_note("");
  // Output nobody could read is a failure too (standard output on a full disk, say).
  if (!con.flush()) {
    status = 1;
  }
  return status;
}

}  // namespace brevix
