#include "convert/driver.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brevix_version.h"
#include "cli/collection.h"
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
      "usage: brevix [--salvage] [-o DIR] [-r] [-j N] [--] DATABASE[.ng]...\n"
      "\n"
      "Converts a guide database back into its sources. BASE is the file name of\n"
      "DATABASE up to its first point; the database read is BASE.ng (or BASE.NG) in\n"
      "DATABASE's directory. Into that directory, or into DIR, it writes:\n"
      "  BASE                  the menu file\n"
      "  BASE.bat              the batch file that rebuilds the guide\n"
      "  XXXX_000, XXXX_001... one per source file of the guide, XXXX being the\n"
      "                        first four characters of BASE\n"
      "Several databases are converted one by one, and a table of what became of\n"
      "each closes the run; with -o DIR each guide goes into DIR/BASE.\n"
      "\n"
      "  -o, --output-dir DIR  write the files into DIR (created when missing)\n"
      "      --salvage         of a damaged database, write everything that can be read\n"
      "  -r, --recursive       a folder among the databases stands for every *.ng\n"
      "                        and *.NG file below it\n"
      "  -j, --jobs N          convert N guides at once (default: one per core)\n"
      "  -h, --help            show this text\n"
      "      --version         show the version\n"
      "  --                    end of options: DATABASE may begin with '-'\n"
      "\n"
      "Exit status 0 after a successful conversion, 1 after any failure (of any\n"
      "guide), 2 after a salvage that wrote the sources of a damaged database.\n");
}

// brevix's own options beside the common ones.
constexpr OptionDef kOptions[] = {
    {"salvage", 0, ""},  // write what can be read of a damaged guide
    kRecursiveOption,
    kJobsOption,
};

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

// Converts several guides (defined below).
int convert_collection(const CommandLine& cl, Console& con, std::FILE* console);

}  // namespace

int run(int argc, const char* const* argv, std::FILE* console) {
  Console con{console};
  const CommandLine cl = parse_command_line(argc, argv, kOptions);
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
  if (is_collection(cl)) {
    return convert_collection(cl, con, console);
  }
  return convert_guide(find_database(cl.operands[0]), cl.output_dir, cl.has("salvage"), con).status;
}

Conversion convert_guide(const Database& db, const std::optional<std::string>& output_dir,
                         bool salvage_damaged, Console& con) {
  // Files are named from the base name alone; they go where the database lies, or into the
  // output directory.
  const std::string& name_long = db.arg.base;
  const std::string out_dir = output_dir ? dir_prefix(*output_dir) : db.arg.dir;
  const std::string batch_name = out_dir + name_long + ".bat";
  const std::string menu_name = out_dir + name_long;

  std::optional<Reader> in = db.found() ? Reader::open_file(db.path) : std::nullopt;
  const int open_error = errno;
  OutFile batch;
  OutFile out;
  std::vector<std::string> made;
  std::string why;
  Error result = Error::cannot_open;  // until all three files are open
  Conversion done;  // done.lost: what the console says when a file cannot be opened
  bool opened = false;
  if (!db.found()) {
    done.lost = db.message;
  } else if (!in) {
    done.lost = "cannot read '" + db.path + "': " + reason(open_error);
  } else if (base_is_source_file_name(name_long)) {
    done.lost = "menu file '" + menu_name + "' would be overwritten by a source file";
  } else if (same_entry(db.path, batch_name)) {
    done.lost = "the batch file would replace the database '" + batch_name +
                "'; choose another directory with -o";
  } else if (salvage_damaged && !converts_whole(*in)) {
    // A damaged guide: what can be read of it, with its own ending.
    note_batch_unsafe_name(con, name_long, db.name);
    const SalvageJob job{db.path, name_long, out_dir, output_dir, [&](std::string& reason) {
                           return !output_dir || make_directories(*output_dir, made, reason);
                         }};
    done = salvage(job, con);
    con.print("\n");
    interrupt::set_note("");
    if (!con.flush()) {
      done.status = 1;
    }
    return done;
  } else if (output_dir && !make_directories(*output_dir, made, why)) {
    done.lost = "cannot create directory '" + *output_dir + "': " + why;
  } else if (batch = OutFile::create(batch_name); !batch.is_open()) {
    done.lost = "cannot write to '" + batch_name + "': " + reason(batch.error());
  } else if (out = OutFile::create(menu_name); !out.is_open()) {
    done.lost = "cannot write to '" + menu_name + "': " + reason(out.error());
  } else {
    opened = true;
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
      done.lost =
          "ERROR " + std::to_string(static_cast<int>(result)) + ": " + error_message(result, st);
    } else if (result == Error::cannot_open) {
      done.lost = "a source file could not be created";
    }
    done.files = 1 + st.opened_count;  // the menu file and the source files begun
  }
  if (!opened) {
    con.print("%s\n", done.lost.c_str());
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
      done.lost = "cannot write to '" + batch_name + "': " + reason(batch.error());
      status = 1;
    } else {
      ++done.files;
    }
  }
  interrupt::set_note("");
  // Output nobody could read is a failure too (standard output on a full disk, say).
  if (!con.flush()) {
    status = 1;
  }
  done.status = status;
  return done;
}

namespace {

// Several guides: the banner once, then each guide's console under its heading, then the table.
int convert_collection(const CommandLine& cl, Console& con, std::FILE* console) {
  CollectionPlan plan = plan_collection(cl);
  if (!plan.error.empty()) {
    con.print("brevix: %s\n\n", plan.error.c_str());
    print_usage(con);
    con.flush();
    return 1;
  }
  con.flush();
  CollectionProgram program;
  program.name = "brevix";
  program.messages_to_err = false;
  program.files = "files";
  // Beside their databases, two guides in one directory take the same menu file and batch file
  // when their base names are the same, and the same source files when their first four
  // characters are.
  program.claims = [](const CollectionGuide& g) {
    const std::string dir = directory_key(g.db.arg.dir);
    const std::string& base = g.db.arg.base;
    const std::string prefix = base.substr(0, prefix_bytes(base));
    return std::vector<OutputClaim>{{dir + "/" + base, "menu file and batch file " + base},
                                    {dir + "/" + prefix + "_", "source files " + prefix + "_NNN"}};
  };
  const bool salvage_damaged = cl.has("salvage");
  program.run = [salvage_damaged](const CollectionGuide& g, std::FILE* out, std::FILE* /*err*/) {
    Console guide_con{out};
    const std::optional<std::string> dir =
        g.out_dir.empty() ? std::nullopt : std::optional<std::string>(g.out_dir);
    const Conversion c = convert_guide(g.db, dir, salvage_damaged, guide_con);
    const char* outcome = c.status == 0            ? "converted"
                          : c.status == kRecovered ? "recovered"
                                                   : "failed";
    return GuideOutcome{c.status, outcome, c.files, c.lost};
  };
  program.interrupt_note = [](const std::string& finished) {
    return "\ninterrupted: " + finished + "; the guides not begun wrote no file\n";
  };
  return run_collection(plan, program, console, console);
}

}  // namespace

}  // namespace brevix
