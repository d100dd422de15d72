// What an interrupt leaves behind. SIGINT, SIGTERM and SIGHUP (on Windows Ctrl+C, Ctrl+Break
// and closing the console) remove every temporary file that an output was being written under
// and the directories the run made that are still empty, print the line that the program set
// for this moment (which files were finished), and end the process by the signal, so that the
// shell sees status 128 + its number. SIGPIPE is ignored: a console that goes away is a write
// error on standard output, which the programs report through their exit status.
#pragma once

#include <string>
#include <string_view>

namespace brevix::interrupt {

// Installs the handlers; called once by a program's main before it runs. The line set with
// set_note() goes to the file descriptor `note_fd` (1 or 2). Without it (in tests that run a
// program in their own process) the table below is kept all the same and nothing acts on it.
void install(int note_fd);

// A fresh name for a temporary file in a directory (`dir_prefix` ends in a separator, or is
// empty for the working directory), noted so that an interrupt removes what is created under
// it. The caller creates the file exclusively and asks again when the name is taken.
std::string temp_name(const std::string& dir_prefix);

// Called by a thread that has just created a temporary file under a name from temp_name(), while
// another thread may be taking the names away for an interrupt: when the process is ending, the
// file is removed and the thread waits for the end; else it returns true at once.
bool settle(const std::string& temp);

// The line an interrupt prints from now on, with its line end; empty for none. Set by a thread
// that works for a guide, it is that guide's line.
void set_note(std::string_view line);

// A directory this run made (the deepest last); an interrupt removes those that are empty.
void made_directory(const std::string& path);
// The run's directories are no longer to be removed (its outputs are in them now); called by a
// thread that works for a guide, the guide's directories.
void keep_made_directories();

// A step an interrupt takes last before it ends the process (a program's main sets the
// console back as it found it); it must be safe in a signal handler.
void at_end(void (*step)());

// A guide of a collection, run beside others on threads of their own (cli/collection.h). While a
// thread works for one, its temporary names, its directories and the line it sets are the
// guide's: set_note() sets the guide's own line, which an interrupt prints behind the run's line,
// headed by `label` (the database); the directories it made and the temporary names of its
// directories are let go when it ends, so that a collection of any size fits the table. A thread
// the guide's thread starts joins the guide with InGuide(guide_slot()).
class GuideScope {
 public:
  explicit GuideScope(std::string_view label);
  ~GuideScope();
  GuideScope(const GuideScope&) = delete;
  GuideScope& operator=(const GuideScope&) = delete;

 private:
  int slot_;
  int outer_;
};
// The guide the calling thread works for, or -1.
int guide_slot();
// Makes the calling thread work for the guide of a slot (-1: none) while it lives.
class InGuide {
 public:
  explicit InGuide(int slot);
  ~InGuide();
  InGuide(const InGuide&) = delete;
  InGuide& operator=(const InGuide&) = delete;

 private:
  int outer_;
};

// Holds interrupts back while it lives: a step that must not be cut in two (the renames that
// put a whole site in place) runs to its end, and an interrupt that came meanwhile takes effect
// afterwards.
class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

}  // namespace brevix::interrupt
