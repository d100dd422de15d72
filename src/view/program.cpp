/*
 * Starts the viewer from the command line: it checks the arguments and the code page, finds and
 * opens the database, opens the terminal, and then runs a loop that passes keys, mouse events and
 * resizes to the Model and draws its screen after each one. After the first screen is shown, a
 * worker thread builds the section index. The loop checks every 50 ms whether the index is done
 * and hands it to the model, and only after that does it move a search forward in slices. Failures
 * before the loop print to err and return kFailed, while help, version and q return kQuit.
 */
#include "view/program.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "brevix_version.h"
#include "cli/command_line.h"
#include "cli/database.h"
#include "cli/paths.h"
#include "guide/code_page.h"
#include "guide/guide.h"
#include "view/model.h"
#include "view/section_index.h"
#include "view/terminal.h"

namespace brevix::view {

namespace {

constexpr OptionDef kOptions[] = {
    {"codepage", 0, "a code page"},
};

constexpr const char* kUsage =
    "usage: brevix-view [--codepage CP] DATABASE\n"
    "\n"
    "Shows the guide database DATABASE full-screen in the terminal: its menus,\n"
    "short entries as lists, long entries as text, see-also references, search.\n"
    "Press ? for the keys, q to quit.\n"
    "\n"
    "  DATABASE             the database's path; without an extension DATABASE.ng,\n"
    "                       then DATABASE.NG are tried when DATABASE does not exist\n"
    "      --codepage CP    the code page the guide's text is shown in (default 437)\n"
    "  -h, --help           this text\n"
    "      --version        the version\n"
    "\n"
    "Exit status: 0 after q, 1 when the viewer cannot start.\n";

// The code pages there are tables for, for a message: "437, 850".
std::string known_pages() {
  std::string s;
  for (const int n : guide::CodePage::known()) {
    // A separator goes only between numbers, so for 437 and 850 s becomes "437" and then "437,
    // 850".
    s += (s.empty() ? "" : ", ") + std::to_string(n);
  }
  return s;
}

const guide::CodePage* page_named(const std::string& value) {
  // Only one to six plain digits, with no sign or spaces, reach stoi, so it cannot overflow an int
  // or fail to parse; a null from find counts below as an unknown page.
  if (value.empty() || value.size() > 6 ||
      value.find_first_not_of("0123456789") != std::string::npos) {
    return nullptr;
  }
  return guide::CodePage::find(std::stoi(value));
}

// The loop: keys to the model, its screen to the terminal; the section index is built on a
// thread of its own meanwhile and handed over when it is done.
int view(Terminal& term, guide::Guide& g, const Source& source, const guide::CodePage& page,
         ViewOptions options) {
  Glyphs glyphs(page, term.utf8());
  if (term.utf8()) {
    glyphs.keep_narrow(terminal_width);
  }
  Model model(g, source, glyphs, std::move(options), term.cols(), term.rows());
  if (!term.utf8()) {
    model.tell(glyphs.ui("This terminal does not show UTF-8: lines and boxes are drawn in ASCII."));
  }
  Canvas canvas;
  model.draw(canvas);
  term.show(canvas);

  std::unique_ptr<SectionIndex> built;
  // The worker writes built before it sets ready, and the loop reads built only after it sees
  // ready and joins the thread.
  std::atomic<bool> ready = false;
  std::jthread worker([&] {
    built = SectionIndex::build(source);
    ready = true;
  });
  bool handed = false;
  for (;;) {
    bool dirty = false;
    if (!handed && ready) {
      // ready is set as the thread's last step, so this join does not wait long.
      worker.join();
      model.set_index(std::move(built));
      handed = true;
      dirty = true;
    }
    if (handed && model.busy()) {
      // A search, a slice at a time, so that the screen shows its progress and Esc stops it.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      do {
        model.work(2 << 20);
      } while (model.busy() && std::chrono::steady_clock::now() < until);
      dirty = true;
    }
    if (dirty) {
      model.draw(canvas);
      term.show(canvas);
    }
    // Before hand-over, the read times out after 50 ms so the loop comes back to check ready;
    // after it, 0 keeps a running search going without waiting for a key.
    const int wait = handed ? (model.busy() ? 0 : -1) : 50;
    const std::optional<Event> e = term.read(wait);
    if (!e) {
      // With no event, the loop goes round again to check the index and the search.
      continue;
    }
    if (const Key* k = std::get_if<Key>(&*e)) {
      if (model.key(*k) == Model::Outcome::quit) {
        break;
      }
    } else if (const Mouse* m = std::get_if<Mouse>(&*e)) {
      model.mouse(*m);
    } else {
      model.resize(term.cols(), term.rows());
    }
    model.draw(canvas);
    term.show(canvas);
  }
  return kQuit;
}

}  // namespace

int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const CommandLine a = parse_command_line(argc, argv, kOptions);
  if (a.help) {
    std::fputs(kUsage, out);
    return kQuit;
  }
  if (a.version) {
    std::fprintf(out, "brevix-view %s\n%s", kVersion, kVersionNotice);
    return kQuit;
  }
  std::string error = a.error;
  // The shared command line accepts -o, but the viewer refuses it.
  if (error.empty() && a.output_dir) {
    error = "-o has no use: the viewer writes no files";
  }
  if (error.empty() && a.operands.empty()) {
    error = "no database given";
  }
  if (!error.empty()) {
    std::fprintf(err, "brevix-view: %s\n\n%s", error.c_str(), kUsage);
    return kFailed;
  }
  const guide::CodePage* page = &guide::CodePage::cp437();
  if (const std::string* cp = a.value("codepage")) {
    page = page_named(*cp);
    if (page == nullptr) {
      std::fprintf(err, "brevix-view: unknown code page '%s' (known: %s)\n", cp->c_str(),
                   known_pages().c_str());
      return kFailed;
    }
  }

  const Database db = find_database(a.operands[0]);
  if (!db.found()) {
    std::fprintf(err, "brevix-view: %s\n", db.message.c_str());
    return kFailed;
  }
  const std::string& db_path = db.path;
  const DatabaseArg& db_arg = db.arg;
  std::optional<guide::Guide> g = guide::Guide::open(db_path);
  if (!g) {
    std::fprintf(err, "brevix-view: cannot read '%s': %s\n", db_path.c_str(),
                 reason(errno).c_str());
    return kFailed;
  }

  std::setlocale(LC_ALL, "");
  // error is empty here because every earlier error returned, so it now takes the terminal's
  // reason for failing.
  std::unique_ptr<Terminal> term = Terminal::open(error);
  if (!term) {
    std::fprintf(err, "brevix-view: %s\n", error.c_str());
    return kFailed;
  }
  // The source is the database file read by path, with the base name that source files are named
  // from.
  return view(*term, *g, Source::file(db_path, db_arg.base), *page, {db.name, db_arg.base});
}

}  // namespace brevix::view
