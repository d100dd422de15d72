#include "convert/driver.h"

#include <optional>
#include <string>
#include <string_view>

#include "convert/boundary_scan.h"
#include "convert/console.h"
#include "convert/error_report.h"
#include "convert/menu_pass.h"
#include "convert/out_file.h"
#include "convert/run_state.h"
#include "convert/source_pass.h"

namespace brevix {

namespace {

void print_banner(Console& con) {
  con.print("\nBrevix, from the Brevix project\n");
  con.print("Guide database to source converter, release 2026-12-12 - ");
  con.print("free software, without warranty\n");
  con.print("Written by the Brevix developers\n");
  // A rule of 70 box-drawing bytes in the console's code page (437 or 850).
  con.print("%s\n\n", std::string(70, '\xC4').c_str());
}

void print_usage(Console& con) {
  con.print(
      "usage: brevix DATABASE[.ng]\n"
      "\n"
      "Converts DATABASE.ng in the working directory back into its sources, written\n"
      "to the working directory: one source file per source file of the guide, the\n"
      "menu file DATABASE and the batch file DATABASE.bat that rebuilds the guide.\n"
      "Exit status 0 after a successful conversion, 1 after any failure.\n");
}

// The database, looked for as <base>.ng and then, as old guides were often copied in
// capitals, as <base>.NG.
std::optional<Reader> open_database(const std::string& base) {
  if (auto in = Reader::open_file(base + ".ng")) {
    return in;
  }
  return Reader::open_file(base + ".NG");
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* console) {
  Console con{console};
  print_banner(con);
  if (argc <= 1) {
    con.print("You must supply a database name !\n");
    con.flush();
    return 1;
  }
  const std::string_view arg = argv[1];
  if (arg == "-h" || arg == "--help") {
    print_usage(con);
    con.flush();
    return 0;
  }
  if (arg == "--version") {
    con.flush();
    return 0;
  }

  const std::string name_long(arg.substr(0, arg.find('.')));
  const std::string db_path = name_long + ".ng";
  const std::string batch_name = name_long + ".bat";
  const std::string& menu_name = name_long;

  std::optional<Reader> in = open_database(name_long);
  OutFile batch;
  OutFile out;
  Error result = Error::cannot_open;  // until all three files are open
  if (!in) {
    con.print("cannot read '%s'\n", db_path.c_str());
  } else if (batch = OutFile::create(batch_name); !batch.is_open()) {
    con.print("cannot write to '%s'\n", batch_name.c_str());
  } else if (out = OutFile::create(menu_name); !out.is_open()) {
    con.print("cannot write to '%s'\n", menu_name.c_str());
  } else {
    RunState st{std::move(*in), name_long};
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
  con.flush();
  return status;
}

}  // namespace brevix
