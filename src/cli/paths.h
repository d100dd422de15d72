// Files named by UTF-8 strings on every platform. Arguments reach the programs as UTF-8 (on
// Windows converted from the wide command line), and every name goes to the system as it is on
// Linux and through the wide API on Windows, so that any path works. Also the reasons behind a
// failure, in the words the messages use.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brevix {

// A UTF-8 name as a path the standard library hands to the system unchanged.
std::filesystem::path fs_path(std::string_view utf8);
// A path back as UTF-8, for messages and for names inside files.
std::string utf8_name(const std::filesystem::path& p);

// What stands under a name, not following a link there.
enum class FileKind { missing, regular, directory, symlink, other };
FileKind file_kind(const std::string& name);
// The same, following a link to what it leads to (missing for a dangling link).
FileKind target_kind(const std::string& name);

// A failure's reason for a one-line message ("no such file", "permission denied", "no space
// left on device", ...), from the system's error number.
std::string reason(int error);

// Makes a directory with its parents. The directories it made are appended to `made`, the
// deepest last, so that a run that fails can take them away again. On failure `why` says why,
// in the words of a message ("a file of that name exists", "'x' is not a directory", ...).
bool make_directories(const std::string& dir, std::vector<std::string>& made, std::string& why);

// Gives `from` the name `to` in the same directory, replacing whatever stood there (a link is
// replaced, never followed). 0, or the system's error number.
int replace_name(const std::string& from, const std::string& to);
// Removes a file or a link (never what it leads to). 0, or the system's error number.
int remove_name(const std::string& name);
// Removes an empty directory; a directory that is not empty stays.
void remove_empty_directory(const std::string& name);

// Whether a file can be opened for reading: 0, or the system's error number.
int open_for_reading(const std::string& name);
// Opens a file to read it as bytes; nullptr when it cannot be opened.
std::FILE* open_to_read(const std::string& name);

// Whether two names lead to the same file (false when either does not exist).
bool same_file(const std::string& a, const std::string& b);
// Whether two names are one entry of one directory: replacing one replaces the other. Another
// link to the same file is another entry, which replacing leaves as it was.
bool same_entry(const std::string& a, const std::string& b);

}  // namespace brevix
