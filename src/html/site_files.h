// The files of a site: each opened under its name in the site's directory, never through a link
// and never over the database itself; the first that fails is remembered and ends the site.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "cli/out_file.h"

namespace brevix::html {

class SiteFiles {
 public:
  SiteFiles(const std::filesystem::path& dir, const std::filesystem::path& database)
      : dir_(dir), database_(database) {}

  // Opens a file of the site for writing; false (and the site fails) when it cannot be.
  bool open(OutFile& f, const std::string& name);
  // Closes a file of the site; a write error makes the site fail.
  void finish(OutFile& f, const std::string& name);
  // A whole file at once.
  void write_whole(const std::string& name, std::string_view text);

  // The path of a file of the site.
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // The site fails at this file.
  void fail(const std::string& name);

  bool ok() const { return ok_; }
  const std::string& failed_path() const { return failed_path_; }  // relative to the directory
  bool is_database() const { return is_database_; }  // failed_path is the database itself

 private:
  const std::filesystem::path& dir_;
  const std::filesystem::path& database_;
  bool ok_ = true;
  std::string failed_path_;
  bool is_database_ = false;
};

}  // namespace brevix::html
