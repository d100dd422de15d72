#include "html/site_files.h"

#include <system_error>

namespace brevix::html {

bool SiteFiles::open(OutFile& f, const std::string& name) {
  const std::filesystem::path path = dir_ / name;
  std::error_code ec;
  // Nothing to look at when there is nothing under the name yet (a fresh directory).
  if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    // A database named like a file of its own site, in the site's directory, stays as it is.
    if (!database_.empty() && std::filesystem::equivalent(path, database_, ec)) {
      is_database_ = ok_;
      fail(name);
      return false;
    }
    // A link in the directory under a name the site writes is replaced, not written through:
    // nothing is written outside the directory.
    if (std::filesystem::is_symlink(path, ec)) {
      std::filesystem::remove(path, ec);
    }
  }
  f = OutFile::create(path.string());
  if (!f.is_open()) {
    fail(name);
    return false;
  }
  return true;
}

void SiteFiles::finish(OutFile& f, const std::string& name) {
  if (!f.close() && ok_) {
    fail(name);
  }
}

void SiteFiles::write_whole(const std::string& name, std::string_view text) {
  OutFile f;
  if (ok_ && open(f, name)) {
    f.write(text);
    finish(f, name);
  }
}

void SiteFiles::fail(const std::string& name) {
  if (ok_) {
    ok_ = false;
    failed_path_ = name;
  }
}

}  // namespace brevix::html
