#include "convert/driver.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/out_file.h"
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
      "usage: brevix [--salvage] [-o DIR] DATABASE[.ng]\n"
      "\n"
      "Converts the guide database DATABASE.ng back into its sources: one source file\n"
      "per source file of the guide, the menu file DATABASE and the batch file\n"
      "DATABASE.bat that rebuilds the guide. DATABASE may have a directory part; the\n"
      "files are written into that directory, or into DIR.\n"
      "\n"
      "  -o, --output-dir DIR  write the files into DIR (created when missing)\n"
      "      --salvage         of a damaged database, write everything that can be read\n"
      "  -h, --help            show this text\n"
      "      --version         show the version\n"
      "  --                    end of options\n"
      "\n"
      "Exit status 0 after a successful conversion, 1 after any failure, 2 after a\n"
      "salvage that wrote the sources of a damaged database.\n");
}

// The database, looked for as <base>.ng and then, as old guides were often copied in
// capitals, as <base>.NG.
std::optional<Reader> open_database(const std::string& stem) {
  if (auto in = Reader::open_file(stem + ".ng")) {
    return in;
  }
  return Reader::open_file(stem + ".NG");
}

bool make_output_dir(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* console) {
  Console con{console};
  print_banner(con);
  const CommandLine cl = parse_command_line(argc, argv, kOwnOptions);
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
  if (cl.version) {
    return con.flush() ? 0 : 1;
  }
  if (cl.operands.empty()) {
    con.print("You must supply a database name !\n");
    con.flush();
    return 1;
  }

  // Files are named from the base name alone; they go where the database lies, or into the
  // output directory.
  const DatabaseArg arg = split_database_arg(cl.operands[0]);
  const std::string& name_long = arg.base;
  const std::string db_path = arg.dir + name_long + ".ng";
  const std::string out_dir = cl.output_dir ? dir_prefix(*cl.output_dir) : arg.dir;
  const std::string batch_name = out_dir + name_long + ".bat";
  const std::string menu_name = out_dir + name_long;

  std::optional<Reader> in = open_database(arg.dir + name_long);
  OutFile batch;
  OutFile out;
  Error result = Error::cannot_open;  // until all three files are open
  if (!in) {
    con.print("cannot read '%s'\n", db_path.c_str());
  } else if (base_is_source_file_name(name_long)) {
    con.print("menu file '%s' would be overwritten by a source file\n", menu_name.c_str());
  } else if (cl.has("salvage") && !converts_whole(*in)) {
    // A damaged guide: what can be read of it, with its own ending.
    const SalvageJob job{arg.dir + name_long, name_long, out_dir, cl.output_dir,
                         [&] { return !cl.output_dir || make_output_dir(*cl.output_dir); }};
    const int status = salvage(job, con);
    con.print("\n");
    return con.flush() ? status : 1;
  } else if (cl.output_dir && !make_output_dir(*cl.output_dir)) {
    con.print("cannot create directory '%s'\n", cl.output_dir->c_str());
  } else if (batch = OutFile::create(batch_name); !batch.is_open()) {
    con.print("cannot write to '%s'\n", batch_name.c_str());
  } else if (out = OutFile::create(menu_name); !out.is_open()) {
    con.print("cannot write to '%s'\n", menu_name.c_str());
  } else {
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
      con.print("cannot write to '%s'\n", batch_name.c_str());
      status = 1;
    }
  }
  // Output nobody could read is a failure too (standard output on a full disk, say).
  if (!con.flush()) {
    status = 1;
  }
  return status;
}

}  // namespace brevix
