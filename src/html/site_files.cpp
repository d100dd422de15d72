#include "html/site_files.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "cli/interrupt.h"
#include "cli/paths.h"
#include "html/markup.h"

namespace brevix::html {

namespace fs = std::filesystem;

namespace {

// The list's first line; the names follow, one a line, as URLs (every byte but letters, digits
// and - . _ ~ percent-encoded), so that any name fits on a line.
constexpr std::string_view kListHead =
    "brevix-html site: brevix-html wrote the files below and replaces or removes them when it "
    "writes a site here again\n";

// A name that can only be a file right in the directory: no separator, no drive, not hidden.
bool plain_name(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find_first_of("/\\:") == std::string::npos;
}

// The temporary name of a file being written (by this run or by one that was killed).
bool temporary_name(std::string_view name) {
  constexpr std::string_view kStart = ".brevix-";
  if (!name.starts_with(kStart)) {
    return false;
  }
  name.remove_prefix(kStart.size());
  const std::size_t dash = name.find('-');
  const auto digits = [](std::string_view d) {
    return !d.empty() &&
           std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (dash == std::string_view::npos || !digits(name.substr(0, dash))) {
    return false;
  }
  std::string_view n = name.substr(dash + 1);
  if (n.starts_with('x')) {
    n.remove_prefix(1);
  }
  return digits(n);
}

}  // namespace

SiteFiles::SiteFiles(fs::path dir, fs::path database)
    : dir_(std::move(dir)), database_(std::move(database)) {}

SiteFiles::~SiteFiles() {
  discard();
}

std::string SiteFiles::shown(const std::string& name) const {
  return utf8_name(dir_ / fs_path(name));
}

void SiteFiles::fail(std::string message) {
  const Lock lock(mutex_);
  fail_locked(std::move(message));
}

void SiteFiles::fail_locked(std::string message) {
  if (ok_) {
    ok_.store(false, std::memory_order_release);
    message_ = std::move(message);
  }
}

bool SiteFiles::claim(bool force) {
  const std::string dir = utf8_name(dir_);
  const FileKind kind = target_kind(dir);
  if (kind == FileKind::missing) {
    dir_was_empty_ = true;
    return true;
  }
  if (kind != FileKind::directory) {
    fail_locked("cannot create directory '" + dir + "': a file of that name exists");
    return false;
  }
  if (std::ifstream list(dir_ / kList, std::ios::binary); list) {
    std::string line;
    if (std::getline(list, line) && line + "\n" == kListHead) {
      while (std::getline(list, line)) {
        earlier_.insert(from_url(line));
      }
    }
  }
  std::vector<std::string> foreign;
  std::error_code ec;
  bool any = false;
  for (fs::directory_iterator e(dir_, ec), end; !ec && e != end; e.increment(ec)) {
    any = true;
    const std::string name = utf8_name(e->path().filename());
    if (name != kList && earlier_.count(name) == 0 && !temporary_name(name)) {
      foreign.push_back(name);
    }
  }
  dir_was_empty_ = !ec && !any;
  if (foreign.empty() || force) {
    return true;
  }
  std::sort(foreign.begin(), foreign.end());
  std::string what;
  for (std::size_t k = 0; k < foreign.size() && k < 3; ++k) {
    what += (k == 0 ? "'" : ", '") + foreign[k] + "'";
  }
  if (foreign.size() > 3) {
    what += " and " + std::to_string(foreign.size() - 3) + " more";
  }
  fail_locked("'" + dir + "' holds files that brevix-html did not write (" + what +
              "); choose a new directory with -o, or add --force to write the site beside them");
  return false;
}

bool SiteFiles::make_directory() {
  std::string why;
  const std::string dir = utf8_name(dir_);
  const bool made = make_directories(dir, made_, why);
  for (const std::string& d : made_) {
    interrupt::made_directory(d);
  }
  if (!made) {
    fail_locked("cannot create directory '" + dir + "': " + why);
    return false;
  }
  dir_ready_ = true;
  interrupt::set_note(made_.empty() ? "brevix-html: interrupted; no site was written, '" + dir +
                                          "' is as it was\n"
                                    : "brevix-html: interrupted; no site was written\n");
  return true;
}

bool SiteFiles::open(OutFile& f, const std::string& name) {
  {
    const Lock lock(mutex_);
    if (!ok_ || (!dir_ready_ && !make_directory())) {
      return false;
    }
  }
  // The file is made without the lock, so that the threads beside make theirs at the same time.
  const std::string path = shown(name);
  // A database named like a file of its own site, in the site's directory, stays as it is.
  if (same_entry(path, utf8_name(database_))) {
    fail("the site would replace the database '" + path + "'; choose another directory with -o");
    return false;
  }
  f = OutFile::create(path, OutFile::Naming::by_owner, dir_was_empty_);
  const Lock lock(mutex_);
  if (!f.is_open()) {
    fail_locked("cannot write to '" + path + "': " + reason(f.error()));
    return false;
  }
  names_.push_back(name);
  temps_.push_back(f.temp_path());
  return true;
}

void SiteFiles::finish(OutFile& f, const std::string& name) {
  const bool closed = f.close();
  const Lock lock(mutex_);
  if (!closed) {
    fail_locked("cannot write to '" + shown(name) + "': " + reason(f.error()));
  }
}

bool SiteFiles::open_scratch(OutFile& f) {
  const Lock lock(mutex_);
  if (!ok_ || (!dir_ready_ && !make_directory())) {
    return false;
  }
  // Created beside a name the site never has, and never renamed to it.
  const std::string path = shown(".brevix-scratch");
  f = OutFile::create(path, OutFile::Naming::by_owner);
  if (!f.is_open()) {
    fail_locked("cannot write a scratch file in '" + utf8_name(dir_) + "': " + reason(f.error()));
    return false;
  }
  scratch_.push_back(f.temp_path());
  return true;
}

std::FILE* SiteFiles::read_back_scratch(OutFile& f) {
  const bool closed = f.close();
  {
    const Lock lock(mutex_);
    if (!closed) {
      fail_locked("cannot write a scratch file in '" + utf8_name(dir_) + "': " + reason(f.error()));
    }
    if (!closed || !ok_) {
      return nullptr;
    }
  }
  return open_to_read(f.temp_path());
}

void SiteFiles::write_whole(const std::string& name, std::string_view text) {
  OutFile f;
  if (ok() && open(f, name)) {
    f.write(text);
    finish(f, name);
  }
}

bool SiteFiles::commit() {
  // The list is written like every file, before any takes its name: a failure here still leaves
  // the directory as it was.
  std::set<std::string> names(names_.begin(), names_.end());
  names.insert(owned_.begin(), owned_.end());
  names.insert(kList);
  std::string list(kListHead);
  for (const std::string& name : names) {
    list += url(name) + "\n";
  }
  write_whole(kList, list);
  if (!ok_) {
    return false;
  }
  {
    interrupt::Hold hold;
    for (std::size_t k = 0; k < names_.size(); ++k) {
      if (const int e = replace_name(temps_[k], shown(names_[k])); e != 0) {
        fail_locked("cannot write to '" + shown(names_[k]) + "': " + reason(e));
        return false;
      }
    }
    committed_ = true;
    for (const std::string& temp : scratch_) {
      remove_name(temp);
    }
    scratch_.clear();
    interrupt::keep_made_directories();
    // What the earlier site had and this one lacks. Only plain files and links right in the
    // directory go (a link, never what it leads to), and never the database.
    for (const std::string& name : earlier_) {
      if (names.count(name) != 0 || !plain_name(name)) {
        continue;
      }
      const std::string path = shown(name);
      const FileKind kind = file_kind(path);
      if ((kind == FileKind::regular || kind == FileKind::symlink) &&
          !same_entry(path, utf8_name(database_))) {
        remove_name(path);
      }
    }
    interrupt::set_note("brevix-html: interrupted; the site in '" + utf8_name(dir_) +
                        "' was written\n");
  }
  return true;
}

void SiteFiles::discard() {
  if (committed_) {
    return;
  }
  for (const std::string& temp : temps_) {
    remove_name(temp);
  }
  temps_.clear();
  for (const std::string& temp : scratch_) {
    remove_name(temp);
  }
  scratch_.clear();
  names_.clear();
  for (auto d = made_.rbegin(); d != made_.rend(); ++d) {
    remove_empty_directory(*d);
  }
  made_.clear();
  interrupt::keep_made_directories();
}

}  // namespace brevix::html
