#include "cli/interrupt.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "cli/threads.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace brevix::interrupt {

namespace {

// What is in flight. A signal handler reaches no value of the program, only process-wide
// state, so this table is the one piece of such state in Brevix: fixed in size (a handler may
// not allocate), written by the program as it goes and only read by the handler, which may make
// async-signal-safe calls alone. Temporary files are named "<dir>.brevix-<pid>-<n>" with n
// counted up per directory, so the table holds a directory's prefix and how many names it
// gave out, however many files are in flight at once (a site has all its pages in flight until
// it is put in place); the handler removes every one of those names that still exists.
//
// Threads that write side by side (a collection's guides, a site's search index) change the
// table under one lock, which the handler never takes: it reads an entry only while its
// sequence number is even and the same before and after the reading, and passes over an entry
// being written or let go. A directory of a guide is let go when every guide that used it has
// ended (its files are then in place or gone), so the entries are used again.
constexpr std::size_t kPathBytes = 4096;
constexpr int kTempDirs = 64;
constexpr int kMadeDirs = 128;
constexpr std::size_t kNoteBytes = 4096;
constexpr int kGuides = 64;  // guides in flight at once, each with a line of its own
constexpr std::size_t kGuideNoteBytes = 2048;
constexpr std::size_t kLabelBytes = 1024;

// Who holds an entry: bit k for the guide in slot k, or, for a thread that works for no guide,
// the run itself until it lets its directories go.
struct Holders {
  std::uint64_t guides = 0;
  bool run = false;
  bool none() const { return guides == 0 && !run; }
};

struct TempDir {
  std::atomic<unsigned> seq{1};  // odd: free or being written
  char prefix[kPathBytes];
  std::size_t length;
  std::atomic<unsigned long> issued{0};
  Holders holders;  // under the lock
};

struct MadeDir {
  std::atomic<unsigned> seq{1};
  char path[kPathBytes];
  std::size_t length;
  Holders holders;
  unsigned long order;  // when it was made: the handler removes the later ones first
};

// A line for an interrupt: two buffers, the program writes the one the handler does not read,
// then switches.
template <std::size_t Bytes>
struct Note {
  char text[2][Bytes];
  std::size_t length[2] = {0, 0};
  std::atomic<int> current{0};

  void set(std::string_view line) {
    const int next = 1 - current.load();
    const std::size_t n = std::min(line.size(), Bytes);
    std::memcpy(text[next], line.data(), n);
    length[next] = n;
    current.store(next);
  }
};

struct GuideNote {
  std::atomic<bool> active{false};
  char label[kLabelBytes];
  std::size_t label_length = 0;
  Note<kGuideNoteBytes> note;
};

struct InFlight {
  TempDir temp_dirs[kTempDirs];
  unsigned long unnoted = 0;  // names given out beyond the table: not removed by an interrupt

  MadeDir made[kMadeDirs];
  unsigned long made_order = 0;

  Note<kNoteBytes> note;  // the run's line
  GuideNote guides[kGuides];
  std::uint64_t guides_taken = 0;  // under the lock
  int note_fd = 1;

  void (*at_end)() = nullptr;
  std::atomic<bool> ending{false};  // an interrupt is ending the process
};

InFlight table;
CliMutex table_lock;  // for the program's threads; never taken by the handler
thread_local int current_guide = -1;

// An entry's holder for the calling thread.
void hold(Holders& h) {
  if (current_guide >= 0) {
    h.guides |= std::uint64_t{1} << current_guide;
  } else {
    h.run = true;
  }
}

// Writes a free entry, whose sequence number is odd, and makes it one in use: the handler, which
// passes over an odd number, never reads half of it.
template <class Entry, class Fill>
void rewrite(Entry& e, Fill fill) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  fill();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  e.seq.fetch_add(1);  // even: in use
}
template <class Entry>
void let_go(Entry& e) {
  e.holders = {};
  e.seq.fetch_add(1);  // odd: free
}
template <class Entry>
bool in_use(const Entry& e) {
  return (e.seq.load() & 1) == 0;
}

std::string decimal(unsigned long v) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  std::string s;
  while (n > 0) {
    s += digits[--n];
  }
  return s;
}

unsigned long process_id() {
#if defined(_WIN32)
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// The handler's part, async-signal-safe: removes every temporary file and every empty directory
// of the run, and writes the note.
#if defined(_WIN32)
void remove_file(const char* name) {
  wchar_t wide[kPathBytes];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, static_cast<int>(kPathBytes)) > 0) {
    DeleteFileW(wide);
  }
}
void remove_directory(const char* name) {
  wchar_t wide[kPathBytes];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, static_cast<int>(kPathBytes)) > 0) {
    RemoveDirectoryW(wide);
  }
}
void write_note(const char* text, std::size_t length) {
  HANDLE h = GetStdHandle(table.note_fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD written = 0;
  WriteFile(h, text, static_cast<DWORD>(length), &written, nullptr);
}
#else
void remove_file(const char* name) {
  ::unlink(name);
}
void remove_directory(const char* name) {
  ::rmdir(name);
}
void write_note(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(table.note_fd, text, length);
    if (n <= 0) {
      return;
    }
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}
#endif

// Removes every name a directory of the table gave out.
void remove_temp_names(const TempDir& t) {
  const unsigned seq = t.seq.load();
  if ((seq & 1) != 0) {
    return;  // free, or being written (its names are made after the end was said: settle())
  }
  char name[kPathBytes + 24];
  const std::size_t length = std::min(t.length, kPathBytes);
  std::memcpy(name, t.prefix, length);
  const unsigned long issued = t.issued.load();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (t.seq.load() != seq) {
    return;  // let go meanwhile: its files were all done
  }
  for (unsigned long k = 0; k < issued; ++k) {
    // The number's digits behind the prefix, by hand: nothing formats in a handler.
    char digits[24];
    std::size_t n = 0;
    unsigned long v = k;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    std::size_t at = length;
    while (n > 0) {
      name[at++] = digits[--n];
    }
    name[at] = '\0';
    remove_file(name);
  }
}

// Removes the empty directories of the run, the latest made first (a deeper one before the one
// it is in).
void remove_made_directories() {
  bool tried[kMadeDirs] = {};
  for (;;) {
    int latest = -1;
    for (int d = 0; d < kMadeDirs; ++d) {
      if (!tried[d] && in_use(table.made[d]) &&
          (latest < 0 || table.made[d].order > table.made[latest].order)) {
        latest = d;
      }
    }
    if (latest < 0) {
      return;
    }
    tried[latest] = true;
    const MadeDir& m = table.made[latest];
    const unsigned seq = m.seq.load();
    char path[kPathBytes];
    const std::size_t length = std::min(m.length, kPathBytes - 1);
    std::memcpy(path, m.path, length);
    path[length] = '\0';
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if ((seq & 1) == 0 && m.seq.load() == seq) {
      remove_directory(path);
    }
  }
}

template <std::size_t Bytes>
void write_current(const Note<Bytes>& n, bool skip_line_feeds) {
  const int current = n.current.load();
  const char* text = n.text[current];
  std::size_t length = n.length[current];
  while (skip_line_feeds && length > 0 && *text == '\n') {
    ++text;
    --length;
  }
  write_note(text, length);
}

void clean_up() {
  // Said first: a thread that creates a temporary file after the names below were taken away
  // sees it and takes its file away itself (see settle()).
  table.ending.store(true);
  for (const TempDir& t : table.temp_dirs) {
    remove_temp_names(t);
  }
  remove_made_directories();
  // The run's line, then the line of every guide still being written, headed by its label.
  write_current(table.note, false);
  for (const GuideNote& g : table.guides) {
    const Note<kGuideNoteBytes>& n = g.note;
    if (g.active.load() && n.length[n.current.load()] > 0) {
      write_note(g.label, g.label_length);
      write_current(n, true);
    }
  }
  if (table.at_end != nullptr) {
    table.at_end();
  }
}

#if defined(_WIN32)
std::atomic<bool> held{false};

BOOL WINAPI on_console_event(DWORD event) {
  // Runs on a thread of its own while the program goes on: wait for a held step to end.
  while (held.load()) {
    Sleep(1);
  }
  clean_up();
  const int sig = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : 1;
  ExitProcess(static_cast<UINT>(128 + sig));
  return TRUE;
}
#else
// Interrupts held back while a step runs, and the one that came meanwhile (0: none).
std::atomic<int> holds{0};
volatile std::sig_atomic_t deferred = 0;

void end_by(int sig) {
  clean_up();
  // Ending by the signal itself tells the shell what ended the run. This is the one place
  // besides main that ends the process: a handler cannot hand anything back.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
}

void on_signal(int sig) {
  if (holds.load() > 0) {
    deferred = sig;
    return;
  }
  end_by(sig);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) {
    sigaddset(&set, sig);
  }
  return set;
}
#endif

}  // namespace

void install(int note_fd) {
  table.note_fd = note_fd;
#if defined(_WIN32)
  SetConsoleCtrlHandler(on_console_event, TRUE);
#else
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction act {};
  act.sa_handler = on_signal;
  act.sa_mask = interrupt_signals();  // one handler at a time
  for (int sig : kSignals) {
    struct sigaction old {};
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(sig, &act, nullptr);
  }
#endif
}

std::string temp_name(const std::string& dir_prefix) {
  // The directory's own part of the prefix is compared first: a conversion asks once a file.
  static const std::string tail = ".brevix-" + decimal(process_id()) + "-";
  const CliLock lock(table_lock);
  TempDir* free_entry = nullptr;
  for (TempDir& t : table.temp_dirs) {
    if (!in_use(t)) {
      free_entry = free_entry == nullptr ? &t : free_entry;
      continue;
    }
    if (t.length == dir_prefix.size() + tail.size() &&
        std::string_view(t.prefix, dir_prefix.size()) == dir_prefix) {
      hold(t.holders);
      std::string name(t.prefix, t.length);
      name += decimal(t.issued.fetch_add(1));
      return name;
    }
  }
  const std::string prefix = dir_prefix + tail;
  if (free_entry != nullptr && prefix.size() + 24 < kPathBytes) {
    TempDir& t = *free_entry;
    rewrite(t, [&] {
      std::memcpy(t.prefix, prefix.data(), prefix.size());
      t.length = prefix.size();
      t.issued.store(1);
    });
    hold(t.holders);
    return prefix + "0";
  }
  // Beyond the table: still a name of its own, which only an interrupt leaves behind.
  return prefix + "x" + decimal(table.unnoted++);
}

bool settle(const std::string& temp) {
  if (!table.ending.load()) {
    return true;
  }
  remove_file(temp.c_str());
  for (;;) {  // the interrupt's handler ends the process
#if defined(_WIN32)
    Sleep(1000);
#else
    pause();
#endif
  }
}

void set_note(std::string_view line) {
  const CliLock lock(table_lock);
  if (current_guide >= 0) {
    table.guides[current_guide].note.set(line);
  } else {
    table.note.set(line);
  }
}

void made_directory(const std::string& path) {
  const CliLock lock(table_lock);
  for (MadeDir& m : table.made) {
    if (!in_use(m) && path.size() < kPathBytes) {
      rewrite(m, [&] {
        std::memcpy(m.path, path.data(), path.size());
        m.length = path.size();
        m.order = table.made_order++;
      });
      hold(m.holders);
      return;
    }
  }
}

namespace {

// Lets the caller's hold on every entry go: the entries no one holds any more are free.
template <class Entry, int N>
void release(Entry (&entries)[N], int guide) {
  for (Entry& e : entries) {
    if (!in_use(e)) {
      continue;
    }
    if (guide >= 0) {
      e.holders.guides &= ~(std::uint64_t{1} << guide);
    } else {
      e.holders.run = false;
    }
    if (e.holders.none()) {
      let_go(e);
    }
  }
}

}  // namespace

void keep_made_directories() {
  const CliLock lock(table_lock);
  release(table.made, current_guide);
}

GuideScope::GuideScope(std::string_view label) : slot_(-1), outer_(current_guide) {
  const CliLock lock(table_lock);
  for (int k = 0; k < kGuides; ++k) {
    if ((table.guides_taken & (std::uint64_t{1} << k)) == 0) {
      table.guides_taken |= std::uint64_t{1} << k;
      slot_ = k;
      break;
    }
  }
  if (slot_ < 0) {
    return;  // more guides at once than lines: this one's line is not printed
  }
  GuideNote& g = table.guides[slot_];
  g.note.set("");
  g.label_length = std::min(label.size(), kLabelBytes);
  std::memcpy(g.label, label.data(), g.label_length);
  g.active.store(true);
  current_guide = slot_;
}

GuideScope::~GuideScope() {
  current_guide = outer_;
  if (slot_ < 0) {
    return;
  }
  const CliLock lock(table_lock);
  table.guides[slot_].active.store(false);
  release(table.temp_dirs, slot_);
  release(table.made, slot_);
  table.guides_taken &= ~(std::uint64_t{1} << slot_);
}

int guide_slot() {
  return current_guide;
}

InGuide::InGuide(int slot) : outer_(current_guide) {
  current_guide = slot;
}

InGuide::~InGuide() {
  current_guide = outer_;
}

void at_end(void (*step)()) {
  table.at_end = step;
}

#if defined(_WIN32)
Hold::Hold() {
  held.store(true);
}
Hold::~Hold() {
  held.store(false);
}
#else
// A flag, not the signal mask: a hold costs no system call, and the conversion takes one for
// every file it finishes.
Hold::Hold() {
  holds.fetch_add(1);
}
Hold::~Hold() {
  if (holds.fetch_sub(1) == 1 && deferred != 0) {
    end_by(deferred);
  }
}
#endif

}  // namespace brevix::interrupt
