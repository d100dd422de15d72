#include "cli/interrupt.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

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
constexpr std::size_t kPathBytes = 4096;
constexpr int kTempDirs = 8;
constexpr int kMadeDirs = 32;
constexpr std::size_t kNoteBytes = 4096;

struct TempDir {
  char prefix[kPathBytes];
  std::size_t length;
  std::atomic<unsigned long> issued;
};

struct InFlight {
  TempDir temp_dirs[kTempDirs];
  std::atomic<int> temp_dir_count{0};
  unsigned long unnoted = 0;  // names given out beyond the table: not removed by an interrupt

  char made[kMadeDirs][kPathBytes];
  std::atomic<int> made_count{0};

  // Two buffers: the program writes the one the handler does not read, then switches.
  char note[2][kNoteBytes];
  std::size_t note_length[2] = {0, 0};
  std::atomic<int> note_current{0};
  int note_fd = 1;

  void (*at_end)() = nullptr;
  std::atomic<bool> ending{false};  // an interrupt is ending the process
};

InFlight table;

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

void clean_up() {
  // Said first: a thread that creates a temporary file after the names below were taken away
  // sees it and takes its file away itself (see settle()).
  table.ending.store(true);
  const int dirs = table.temp_dir_count.load();
  for (int d = 0; d < dirs; ++d) {
    TempDir& t = table.temp_dirs[d];
    const unsigned long issued = t.issued.load();
    char name[kPathBytes + 24];
    std::memcpy(name, t.prefix, t.length);
    for (unsigned long k = 0; k < issued; ++k) {
      // The number's digits behind the prefix, by hand: nothing formats in a handler.
      char digits[24];
      std::size_t n = 0;
      unsigned long v = k;
      do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
      } while (v != 0);
      std::size_t at = t.length;
      while (n > 0) {
        name[at++] = digits[--n];
      }
      name[at] = '\0';
      remove_file(name);
    }
  }
  for (int d = table.made_count.load(); d-- > 0;) {
    remove_directory(table.made[d]);
  }
  const int current = table.note_current.load();
  write_note(table.note[current], table.note_length[current]);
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
  const int count = table.temp_dir_count.load();
  for (int d = 0; d < count; ++d) {
    TempDir& t = table.temp_dirs[d];
    if (t.length == dir_prefix.size() + tail.size() &&
        std::string_view(t.prefix, dir_prefix.size()) == dir_prefix) {
      std::string name(t.prefix, t.length);
      name += decimal(t.issued.fetch_add(1));
      return name;
    }
  }
  const std::string prefix = dir_prefix + tail;
  if (count < kTempDirs && prefix.size() + 24 < kPathBytes) {
    TempDir& t = table.temp_dirs[count];
    std::memcpy(t.prefix, prefix.data(), prefix.size());
    t.length = prefix.size();
    t.issued.store(1);
    table.temp_dir_count.store(count + 1);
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
  const int next = 1 - table.note_current.load();
  const std::size_t n = std::min(line.size(), kNoteBytes);
  std::memcpy(table.note[next], line.data(), n);
  table.note_length[next] = n;
  table.note_current.store(next);
}

void made_directory(const std::string& path) {
  const int count = table.made_count.load();
  if (count < kMadeDirs && path.size() < kPathBytes) {
    std::memcpy(table.made[count], path.c_str(), path.size() + 1);
    table.made_count.store(count + 1);
  }
}

void keep_made_directories() {
  table.made_count.store(0);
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
