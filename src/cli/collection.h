// Collections: many guides in one run of a program. Every operand is a database (by the database
// rule) or, with -r, a folder searched for *.ng and *.NG files, symlinks not followed, the files
// taken in the order of their paths. With -o DIR and more than one guide, each guide gets a
// directory of its own, DIR/<base>/ (the next guide of the same base DIR/<base>-2/, and so on);
// without -o each goes where a run with it alone would put it, and a guide whose outputs would
// replace those of an earlier one is not run. Guides run -j N at a time; the console shows each
// guide's output whole, in the order of the guides, then a table of what became of each. The
// exit status is the worst of the guides'.
//
// A program hands the runner the function that runs one guide with its own output streams:
//
//   CollectionProgram p{"brevix", ...};
//   p.run = [&](const CollectionGuide& g, std::FILE* out, std::FILE* err) { ... };
//   return run_collection(plan, p, stdout, stderr);
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "cli/database.h"

namespace brevix {

// The options of a collection, in every program's own table.
inline constexpr OptionDef kRecursiveOption{"recursive", 'r', ""};
inline constexpr OptionDef kJobsOption{"jobs", 'j', "a number of guides"};

// The most guides that run at once.
inline constexpr int kMostJobs = 64;

// Whether a command line names a collection: more than one operand, or -r, or -j. One database
// without these options is a run of one guide, exactly as it always was.
bool is_collection(const CommandLine& cl);

struct CollectionGuide {
  std::size_t index = 0;  // in the collection's order
  Database db;            // by the database rule (found or not)
  std::string shown;      // the database's path when found, else the operand
  // Where its outputs go: its own directory under -o (without a final separator), or empty: where
  // the program puts a guide's outputs by default.
  std::string out_dir;
  // Why it is not run, when its outputs would replace an earlier guide's: "its outputs would
  // replace those of 'a/GUIDE.ng' (source files GUID_NNN)".
  std::string refused;
};

// What became of a guide, for the table and the exit status.
struct GuideOutcome {
  int status = 0;       // as a run of this guide alone would have ended
  std::string outcome;  // a word: converted, written, damaged, failed, ...
  long files = 0;       // files written
  std::string lost;     // what could not be done or read, one line; empty: nothing
};

// A name that one guide's outputs take in the file system, and how a message calls it.
struct OutputClaim {
  std::string key;   // equal keys are the same names (directory_key() + the names)
  std::string what;  // what the names are: "source files GUID_NNN"
};

struct CollectionProgram {
  std::string_view name;           // the program, as messages name it
  bool messages_to_err = true;     // messages on standard error, headed by the name; else on out
  std::string_view files;          // the table's column of files written: "files", "pages"
  bool blank_after_guide = false;  // an empty line after each guide's console
  // The names a guide's outputs take where no directory of its own is given (without -o).
  std::function<std::vector<OutputClaim>(const CollectionGuide&)> claims;
  // Runs one guide, its console on out and err; called from several threads at once.
  std::function<GuideOutcome(const CollectionGuide&, std::FILE* out, std::FILE* err)> run;
  // The line an interrupt prints, given what it says of the finished guides ("2 of 5 guides
  // were finished: A.ng, B.ng"), with its line end.
  std::function<std::string(const std::string& finished)> interrupt_note;
};

// The guides of a command line, in order, each with its directory, or a one-line error (a bad
// -j, standard output named for more than one guide).
struct CollectionPlan {
  std::vector<CollectionGuide> guides;
  int jobs = 1;
  std::string error;
};

CollectionPlan plan_collection(const CommandLine& cl);

// A directory as a key that is the same for every path of it (for OutputClaim::key).
std::string directory_key(const std::string& dir);

// Runs every guide of the plan, prints their consoles and the table, and returns the worst
// status. `after` runs once every guide has ended (the library of brevix-html) and its status
// counts too; the table follows it.
int run_collection(CollectionPlan& plan, const CollectionProgram& program, std::FILE* out,
                   std::FILE* err,
                   const std::function<int(const std::vector<GuideOutcome>&)>& after = {});

// The worse of two exit statuses: 0 (all well) < 2 (written, with damage) < 1 (failed) < the rest.
int worse_status(int a, int b);

}  // namespace brevix
