/*
 * Plans and runs a collection of guides for a command line. plan_collection turns the operands
 * into an ordered list of guides, searching folders under -r, gives each found guide its own
 * output directory when -o is given with more than one guide, and caps the number of jobs.
 * run_collection then refuses guides whose outputs would collide with an earlier guide's, and runs
 * each through the program's run function. The guides run either one after another on the console,
 * or on worker threads that buffer each guide's console in a ConsoleLog so it can be printed in
 * guide order. It keeps the interrupt note up to date, prints the outcome table, and returns the
 * worst status, raised to 1 if the console itself failed.
 */
#include "cli/collection.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "cli/interrupt.h"
#include "cli/paths.h"
#include "cli/threads.h"

#if BREVIX_CLI_THREADS
#include <condition_variable>
#endif

namespace brevix {

namespace fs = std::filesystem;

bool is_collection(const CommandLine& cl) {
  return cl.operands.size() > 1 || cl.has(kRecursiveOption.long_name) ||
         cl.has(kJobsOption.long_name);
}

int worse_status(int a, int b) {
  // Ranks 0 < 2 < 1 < anything else, and a tie keeps the first: worse_status(2, 1) is 1, while
  // worse_status(3, 5) stays 3.
  const auto rank = [](int s) { return s == 0 ? 0 : s == 2 ? 1 : s == 1 ? 2 : 3; };
  return rank(b) > rank(a) ? b : a;
}

namespace {

// Names compare as the file system compares them: on Windows without regard to the case of
// ASCII letters.
std::string name_key(std::string name) {
#if defined(_WIN32)
  // Only ASCII letters are folded, and other bytes, such as those of UTF-8 names, are kept, so
  // "Guide" and "GUIDE" give the same key while non-ASCII case differences stay distinct.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
#endif
  return name;
}

bool is_guide_file(const std::string& name) {
  // The size test rejects a bare ".ng". Only the all-lower and all-upper extensions count, so
  // "a.Ng" is not a guide.
  return name.size() > 3 && (name.ends_with(".ng") || name.ends_with(".NG"));
}

// The guide files below a folder, symlinks not followed, by path. A folder that cannot be read
// is named in `unreadable`.
void find_guides(const std::string& dir, std::vector<std::string>& found,
                 std::vector<std::string>& unreadable) {
  std::error_code ec;
  // The error_code overloads keep a folder that cannot be opened or listed from throwing, so it is
  // reported in `unreadable` and the search goes on elsewhere.
  fs::directory_iterator it(fs_path(dir), ec);
  if (ec) {
    unreadable.push_back("cannot read the folder '" + dir + "': " + reason(ec.value()));
    return;
  }
  std::vector<std::string> folders;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // A listing that fails partway stops that folder, but the subfolders already seen are still
    // searched below.
    if (ec) {
      unreadable.push_back("cannot read the folder '" + dir + "': " + reason(ec.value()));
      break;
    }
    const std::string name = utf8_name(it->path().filename());
    // Paths are built from the operand's own text, not from a normalized path, so they print as
    // the user wrote the folder.
    const std::string path = dir_prefix(dir) + name;
    const FileKind kind = file_kind(path);
    if (kind == FileKind::directory) {
      folders.push_back(path);
    } else if (kind == FileKind::regular && is_guide_file(name)) {
      found.push_back(path);
    }
  }
  // Subfolders are searched after the folder's own files are listed; the caller sorts the result,
  // so this order does not matter.
  for (const std::string& f : folders) {
    find_guides(f, found, unreadable);
  }
}

}  // namespace

std::string directory_key(const std::string& dir) {
  std::error_code ec;
  // weakly_canonical makes "a/../b" and "b" the same key, and an empty dir stands for the current
  // directory. If resolving fails, the text as given is used, so two spellings of one folder may
  // then differ.
  const fs::path p = fs::weakly_canonical(fs_path(dir.empty() ? "." : dir), ec);
  return name_key(ec ? dir : utf8_name(p));
}

CollectionPlan plan_collection(const CommandLine& cl) {
  CollectionPlan plan;
#if BREVIX_CLI_THREADS
  // hardware_concurrency may return 0, hence the floor of 1; the result is then capped at
  // kMostJobs.
  plan.jobs =
      std::min(kMostJobs, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
#endif
  if (const std::string* j = cl.value(kJobsOption.long_name)) {
    int n = 0;
    // At most four characters, so n cannot overflow. A non-digit still feeds n, but the flag
    // rejects the value: "08" gives 8, while "0", "65" and "1e3" are errors.
    bool digits = !j->empty() && j->size() <= 4;
    for (char c : *j) {
      digits = digits && c >= '0' && c <= '9';
      n = n * 10 + (c - '0');
    }
    if (!digits || n < 1 || n > kMostJobs) {
      plan.error = "option '--jobs' needs a number of guides from 1 to " +
                   std::to_string(kMostJobs) + ", not '" + *j + "'";
      return plan;
    }
    plan.jobs = n;
  }
#if !BREVIX_CLI_THREADS
  // This comes after parsing, so even a valid -j still runs one guide at a time here.
  plan.jobs = 1;  // one guide after the other where there are no threads
#endif

  const bool recursive = cl.has(kRecursiveOption.long_name);
  for (const std::string& operand : cl.operands) {
    // -r only expands operands that are folders; a file operand, with or without -r, goes through
    // find_database as a single guide.
    if (recursive && target_kind(operand) == FileKind::directory) {
      std::vector<std::string> found;
      std::vector<std::string> unreadable;
      find_guides(operand, found, unreadable);
      std::sort(found.begin(), found.end());
      for (const std::string& path : found) {
        CollectionGuide g;
        g.db = find_database(path);
        g.shown = g.db.found() ? g.db.path : path;
        plan.guides.push_back(std::move(g));
      }
      // Each unreadable folder becomes a guide that is not found, carrying the reason, so it shows
      // as its own row in the table.
      for (const std::string& why : unreadable) {
        CollectionGuide g;
        g.shown = operand;
        g.db.message = why;
        plan.guides.push_back(std::move(g));
      }
      // A folder with no guide still gives one row, so the operand is never silently dropped.
      if (found.empty() && unreadable.empty()) {
        CollectionGuide g;
        g.shown = operand;
        g.db.message = "no guide (*.ng, *.NG) in the folder '" + operand + "'";
        plan.guides.push_back(std::move(g));
      }
      continue;
    }
    CollectionGuide g;
    g.db = find_database(operand);
    g.shown = g.db.found() ? g.db.path : operand;
    plan.guides.push_back(std::move(g));
  }

  // A directory of its own for each guide under -o, named by its base name, the second of a
  // name with -2 behind it, and so on.
  std::size_t found = 0;
  for (std::size_t k = 0; k < plan.guides.size(); ++k) {
    // Indexes are set once all guides are listed, so each equals its position; the claims map and
    // run_collection rely on that.
    plan.guides[k].index = k;
    found += plan.guides[k].db.found() ? 1 : 0;
  }
  // Names are compared by name_key. Given bases GUIDE-2, GUIDE and GUIDE, the third tries GUIDE-2,
  // finds it taken, and gets DIR/GUIDE-3. Guides that were not found get no directory.
  if (cl.output_dir && plan.guides.size() > 1) {
    std::map<std::string, bool> taken;
    const std::string dir = dir_prefix(*cl.output_dir);
    for (CollectionGuide& g : plan.guides) {
      if (!g.db.found()) {
        continue;
      }
      std::string name = g.db.arg.base;
      for (int n = 2; taken.contains(name_key(name)); ++n) {
        name = g.db.arg.base + "-" + std::to_string(n);
      }
      taken[name_key(name)] = true;
      g.out_dir = dir + name;
    }
  } else if (cl.output_dir) {
    // With one guide, -o is its output directory itself, as it would be without a collection.
    for (CollectionGuide& g : plan.guides) {
      g.out_dir = *cl.output_dir;
    }
  }
  // Never more jobs than found guides, and at least one: with 8 cores and 3 found guides this
  // gives 3, and with none found it gives 1.
  plan.jobs =
      std::max(1, std::min<int>(plan.jobs, static_cast<int>(std::max<std::size_t>(found, 1))));
  return plan;
}

namespace {

// A guide's console while it runs beside others: what it wrote to each stream, in order, to be
// printed whole when its turn comes.
class ConsoleLog {
 public:
  // Consecutive writes to the same stream merge into one chunk, and a switch of stream starts a
  // new one, so the interleaving of output and error is kept for print.
  void add(int stream, const char* bytes, std::size_t n) {
    const CliLock lock(mutex_);
    if (chunks_.empty() || chunks_.back().first != stream) {
      chunks_.emplace_back(stream, std::string());
    }
    chunks_.back().second.append(bytes, n);
  }
  // Prints everything; false when a stream could not take it.
  bool print(std::FILE* out, std::FILE* err) {
    bool ok = true;
    // Each chunk is flushed before the next, so text on the two streams reaches the console in the
    // order it was written. A failure does not stop the rest from being printed.
    for (const auto& [stream, text] : chunks_) {
      std::FILE* f = stream == 1 ? out : err;
      ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && ok;
      ok = std::fflush(f) == 0 && ok;
    }
    // Clearing frees the text once printed; print takes no lock, and the caller uses it only after
    // the guide's slot is marked done.
    chunks_.clear();
    return ok;
  }

 private:
  CliMutex mutex_;
  std::vector<std::pair<int, std::string>> chunks_;
};

#if BREVIX_CLI_THREADS && defined(__GLIBC__)
// fopencookie is a glibc function; without it the runner always takes the one-after-the-other
// path.
constexpr bool kCanBuffer = true;

struct LogStream {
  ConsoleLog* log;
  int stream;
};

ssize_t log_write(void* cookie, const char* bytes, std::size_t n) {
  auto* s = static_cast<LogStream*>(cookie);
  s->log->add(s->stream, bytes, n);
  // Reports every byte as taken, so stdio never sees a short write to retry.
  return static_cast<ssize_t>(n);
}

// A stream that writes into a guide's console log, without a buffer of its own, so that the
// order of what goes to standard output and standard error is kept.
std::FILE* open_log(LogStream& s) {
  cookie_io_functions_t io{};
  io.write = log_write;
  std::FILE* f = fopencookie(&s, "w", io);
  if (f != nullptr) {
    std::setvbuf(f, nullptr, _IONBF, 0);
  }
  return f;
}
#else
constexpr bool kCanBuffer = false;
#endif

std::string plural(long n, const char* one, const char* more) {
  // plural(1, "guide", "guides") gives "1 guide", and 0 gives "0 guides".
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

// The table of what became of each guide.
void print_table(std::FILE* out, const CollectionProgram& program,
                 const std::vector<CollectionGuide>& guides,
                 const std::vector<GuideOutcome>& outcomes) {
  // The outcome vector must be as long as the guide vector. The widths start at the header words
  // ("database", "outcome"). Names are padded to at most 48 columns; a longer name is not cut, it
  // pushes its row to the right.
  std::size_t name_width = 8;  // "database"
  std::size_t outcome_width = 7;
  long total_files = 0;
  for (std::size_t k = 0; k < guides.size(); ++k) {
    name_width = std::max(name_width, guides[k].shown.size());
    outcome_width = std::max(outcome_width, outcomes[k].outcome.size());
    total_files += outcomes[k].files;
  }
  name_width = std::min<std::size_t>(name_width, 48);
  // The files column is right-aligned, as wide as its header or the digits of the total, whichever
  // is longer.
  const std::size_t files_width =
      std::max(program.files.size(), std::to_string(total_files).size());
  const auto row = [&](const std::string& name, const std::string& outcome,
                       const std::string& files, const std::string& lost) {
    std::string line = "  " + name;
    line.append(name.size() < name_width ? name_width - name.size() : 0, ' ');
    line += "  " + outcome;
    line.append(outcome_width - std::min(outcome_width, outcome.size()), ' ');
    line += "  ";
    line.append(files_width - std::min(files_width, files.size()), ' ');
    line += files;
    if (!lost.empty()) {
      line += "  " + lost;
    }
    std::fprintf(out, "%s\n", line.c_str());
  };
  std::fprintf(out, "%s:\n", plural(static_cast<long>(guides.size()), "guide", "guides").c_str());
  row("database", "outcome", std::string(program.files), "lost");
  // With outcomes converted, damaged, converted the total line reads "2 converted, 1 damaged".
  std::vector<std::pair<std::string, long>> counts;  // by outcome, in order of first appearance
  for (std::size_t k = 0; k < guides.size(); ++k) {
    const GuideOutcome& o = outcomes[k];
    row(guides[k].shown, o.outcome, std::to_string(o.files), o.lost);
    auto c = std::find_if(counts.begin(), counts.end(),
                          [&](const auto& e) { return e.first == o.outcome; });
    if (c == counts.end()) {
      counts.emplace_back(o.outcome, 1);
    } else {
      ++c->second;
    }
  }
  std::string total;
  for (const auto& [outcome, n] : counts) {
    total += (total.empty() ? "" : ", ") + std::to_string(n) + " " + outcome;
  }
  std::fprintf(out, "  total: %s; %s %s\n", total.c_str(), std::to_string(total_files).c_str(),
               std::string(program.files).c_str());
}

// What an interrupt says of the guides that were finished, by database in their order.
std::string finished_note(const std::vector<CollectionGuide>& guides,
                          const std::vector<char>& finished) {
  std::size_t count = 0;
  std::string names;
  std::size_t named = 0;
  for (std::size_t k = 0; k < guides.size(); ++k) {
    if (!finished[k]) {
      continue;
    }
    ++count;
    // Names are added while the list is under 1500 characters, so it may end a little past that;
    // the rest are counted. For 5 guides with A.ng and B.ng done: "2 of 5 guides were finished
    // (A.ng, B.ng)".
    if (names.size() < 1500) {
      names += (named++ == 0 ? "" : ", ") + guides[k].shown;
    }
  }
  std::string line = std::to_string(count) + " of " +
                     plural(static_cast<long>(guides.size()), "guide", "guides") +
                     (count == 1 ? " was" : " were") + " finished";
  if (count > 0) {
    line += " (" + names +
            (named < count ? " and " + std::to_string(count - named) + " more" : "") + ")";
  }
  return line;
}

}  // namespace

int run_collection(CollectionPlan& plan, const CollectionProgram& program, std::FILE* out,
                   std::FILE* err,
                   const std::function<int(const std::vector<GuideOutcome>&)>& after) {
  std::vector<CollectionGuide>& guides = plan.guides;
  const std::size_t n = guides.size();
  std::vector<GuideOutcome> outcomes(n);

  // Without a directory of its own, a guide whose outputs take the names of an earlier guide's
  // is not run: it would replace them.
  std::map<std::string, std::size_t> claimed;
  // Only found guides without a directory of their own are checked, and only if the program gives
  // claims. Claims are asked for twice per guide, so they must come out the same both times.
  for (CollectionGuide& g : guides) {
    if (!g.db.found() || !g.out_dir.empty() || !program.claims) {
      continue;
    }
    for (const OutputClaim& c : program.claims(g)) {
      // The first collision names the earliest owner. A refused guide registers none of its
      // claims, so a later guide that collides only with it still runs.
      if (const auto it = claimed.find(c.key); it != claimed.end() && g.refused.empty()) {
        g.refused = "its outputs would replace those of '" + guides[it->second].shown + "' (" +
                    c.what + ")";
      }
    }
    if (g.refused.empty()) {
      for (const OutputClaim& c : program.claims(g)) {
        claimed.emplace(c.key, g.index);
      }
    }
  }

  // Guides may finish on several threads, so the flags and the rebuilding of the note are guarded
  // by note_mutex.
  std::vector<char> finished(n, 0);
  CliMutex note_mutex;
  const auto note_finished = [&](std::size_t k) {
    const CliLock lock(note_mutex);
    if (k < n) {
      finished[k] = 1;
    }
    interrupt::set_note(program.interrupt_note(finished_note(guides, finished)));
  };
  // An index of n marks nothing, so this call sets the note to "0 of n guides were finished"
  // before any guide starts.
  note_finished(n);

  // One guide, its console on the streams given.
  const auto run_one = [&](std::size_t k, std::FILE* o, std::FILE* e) {
    CollectionGuide& g = guides[k];
    {
      // The scope covers only the guide's own run and ends before note_finished, so the note is
      // updated outside it.
      const interrupt::GuideScope scope(g.shown + ": ");
      if (!g.refused.empty()) {
        // Programs that put messages on standard error head this one with their name; those that
        // print to out add a blank line after it instead.
        const std::string head = program.messages_to_err ? std::string(program.name) + ": " : "";
        std::fprintf(program.messages_to_err ? e : o,
                     "%s'%s' is left out: %s; give each guide a directory of its own with -o "
                     "DIR\n%s",
                     head.c_str(), g.shown.c_str(), g.refused.c_str(),
                     program.messages_to_err ? "" : "\n");
        outcomes[k] = {1, "left out", 0, g.refused};
      } else {
        outcomes[k] = program.run(g, o, e);
      }
    }
    note_finished(k);
  };
  const auto heading = [&](std::size_t k) {
    // Gives, for example, "[2/5] a/B.ng".
    std::string line = "[";  // built up in place: GCC 12 warns of "[" + a temporary
    line += std::to_string(k + 1);
    line += '/';
    line += std::to_string(n);
    line += "] " + guides[k].shown + "\n";
    return line;
  };

  bool console_ok = true;
  if (plan.jobs <= 1 || !kCanBuffer) {
    // One after the other, each writing straight to the console.
    for (std::size_t k = 0; k < n; ++k) {
      // The heading is flushed before the guide runs, so it comes before anything the guide writes
      // to the console.
      std::fputs(heading(k).c_str(), out);
      std::fflush(out);
      run_one(k, out, err);
      console_ok = std::fflush(err) == 0 && console_ok;
      if (program.blank_after_guide) {
        std::fputs("\n", out);
      }
      console_ok = std::fflush(out) == 0 && console_ok;
    }
  } else {
#if BREVIX_CLI_THREADS && defined(__GLIBC__)
    // Workers take the guides in order; each guide's console is kept until its turn.
    struct Slot {
      // Slots are held by unique_ptr because a Slot holds a mutex and cannot move; the LogStream
      // cookies point into it while the guide runs.
      ConsoleLog log;
      bool done = false;
    };
    std::vector<std::unique_ptr<Slot>> slots;
    for (std::size_t k = 0; k < n; ++k) {
      slots.push_back(std::make_unique<Slot>());
    }
    std::mutex mutex;
    std::condition_variable ended;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
      // The atomic counter hands out each index exactly once and in rising order, so the earliest
      // guides start first.
      for (std::size_t k; (k = next.fetch_add(1)) < n;) {
        Slot& s = *slots[k];
        LogStream so{&s.log, 1};
        LogStream se{&s.log, 2};
        std::FILE* o = open_log(so);
        std::FILE* e = open_log(se);
        if (o == nullptr || e == nullptr) {
          // A guide whose console streams cannot be opened is not run; it counts as failed with
          // status 1, and the note goes into its log.
          s.log.add(2, "cannot keep the console of this guide\n", 38);
          outcomes[k] = {1, "failed", 0, "no memory for its console"};
        } else {
          run_one(k, o, e);
        }
        if (o != nullptr) {
          std::fclose(o);
        }
        if (e != nullptr) {
          std::fclose(e);
        }
        {
          // done is set under the mutex that the printing loop waits on, so that loop cannot miss
          // the wakeup.
          const std::lock_guard<std::mutex> lock(mutex);
          s.done = true;
        }
        ended.notify_all();
      }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < plan.jobs; ++w) {
      workers.emplace_back(work);
    }
    // Consoles are printed strictly in guide order, each as soon as it is done; a later guide that
    // finishes first waits in its slot while the workers go on.
    for (std::size_t k = 0; k < n; ++k) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        ended.wait(lock, [&] { return slots[k]->done; });
      }
      console_ok = std::fputs(heading(k).c_str(), out) >= 0 && std::fflush(out) == 0 && console_ok;
      console_ok = slots[k]->log.print(out, err) && console_ok;
      if (program.blank_after_guide) {
        console_ok = std::fputs("\n", out) >= 0 && console_ok;
      }
      // Freeing the log once it is printed means finished consoles do not pile up in memory while
      // the rest run.
      slots[k].reset();
    }
    for (std::thread& t : workers) {
      t.join();
    }
#endif
  }

  int status = 0;
  for (const GuideOutcome& o : outcomes) {
    status = worse_status(status, o.status);
  }
  if (after) {
    // The after step's status counts like a guide's, and it runs before the table is printed.
    status = worse_status(status, after(outcomes));
  }
  print_table(out, program, guides, outcomes);
  // The note is cleared once the guides have ended, so an interrupt after this point no longer
  // reports on them.
  interrupt::set_note("");
  console_ok = std::fflush(out) == 0 && !std::ferror(out) && console_ok;
  console_ok = std::fflush(err) == 0 && !std::ferror(err) && console_ok;
  // A console that could not be written makes the status at least 1: 0 and 2 both become 1.
  return console_ok ? status : worse_status(status, 1);
}

}  // namespace brevix
