// The files of a site and the directory that the site owns.
//
// A site's directory holds the list of what the site wrote, .brevix-site. A directory that holds
// files no earlier brevix-html run wrote is refused before anything is written (unless forced:
// then the site goes beside them, replacing only the names it uses). Every file is written under
// a temporary name in the directory, never through a link and never over the database, and the
// site takes its names all at once when it is complete: then the pages that the earlier site
// had and this one lacks are removed, and the list is renewed. Until then the directory is as it
// was before the run; a site that is not put in place takes its temporary files away again, and
// the directory too when the run made it.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli/out_file.h"
#include "html/background.h"

namespace brevix::html {

class SiteFiles {
 public:
  // The list of what a site wrote, in the site's directory.
  static constexpr const char* kList = ".brevix-site";

  SiteFiles(std::filesystem::path dir, std::filesystem::path database);
  // A site that was not put in place is taken away (discard()).
  ~SiteFiles();
  SiteFiles(const SiteFiles&) = delete;
  SiteFiles& operator=(const SiteFiles&) = delete;

  // Whether the site may go into its directory, before anything is written: a missing directory
  // (made with the first file), one that is empty or holds an earlier site, and with `force`
  // any directory. False, with message() saying what is there, otherwise.
  bool claim(bool force);

  // Opens a file of the site for writing; false (and the site fails) when it cannot be.
  bool open(OutFile& f, const std::string& name);
  // Closes a file of the site; a write error makes the site fail.
  void finish(OutFile& f, const std::string& name);
  // A whole file at once.
  void write_whole(const std::string& name, std::string_view text);

  // A scratch file in the site's directory, under a temporary name that never becomes a name
  // of the site: for a writer that spills what it cannot hold in memory and reads it back
  // (scratch_path()). It goes when the site is put in place or taken away.
  bool open_scratch(OutFile& f);
  // Closes a scratch file and opens it for reading back: null when it cannot be (a write error
  // makes the site fail; the caller says what could not be read back).
  std::FILE* read_back_scratch(OutFile& f);

  // A name in the directory that belongs to the site without being written through these files
  // (the directory of a guide's site in a library): the list names it, so that a later site here
  // takes it for its own. What the list named before the run, for such a site to look into.
  void own(const std::string& name) { owned_.insert(name); }
  const std::set<std::string>& earlier() const { return earlier_; }

  // The site fails: message says why, as one line. The first failure is the one kept.
  void fail(std::string message);

  // Every call above may come from the threads that write the site's files side by side. ok()
  // takes no lock: the writers ask it often.
  bool ok() const { return ok_.load(std::memory_order_acquire); }
  // Why the site cannot be written or put in place, as a one-line message.
  const std::string& message() const { return message_; }

  // Puts the complete site in place: every file takes its name, the earlier site's pages that
  // this one lacks are removed and the list is renewed. Interrupts wait until it is done. False
  // (message() says why) when a name could not be given.
  bool commit();
  // Takes away whatever this run wrote and has not put in place, and the directory when the run
  // made it: the directory is as it was before the run.
  void discard();

 private:
  void fail_locked(std::string message);
  bool make_directory();
  std::string shown(const std::string& name) const;  // a file's path for messages

  std::filesystem::path dir_;
  std::filesystem::path database_;
  std::atomic<bool> ok_{true};  // set false under the lock, with message_
  std::string message_;
  bool dir_ready_ = false;
  // The directory was missing or empty when claimed: no name of the site lies in it but what
  // this run writes, so a name is not looked up before its file is made.
  bool dir_was_empty_ = false;
  std::vector<std::string> made_;     // directories this run made, the deepest last
  std::set<std::string> earlier_;     // the earlier site's files, by its list
  std::vector<std::string> names_;    // this site's files, in the order they were opened
  std::vector<std::string> temps_;    // their temporary files, by the same index
  std::vector<std::string> scratch_;  // scratch files, by their temporary names
  std::set<std::string> owned_;       // names of the site not written here
  mutable Mutex mutex_;
  bool committed_ = false;
};

}  // namespace brevix::html
