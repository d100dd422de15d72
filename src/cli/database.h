// Which file a program takes as its database, from the argument it was given: one rule for every
// program.
//   - When the argument's file name holds a point and names an existing regular file, that file
//     is the database ("GUIDE.ng.old", "a.b.c.ng", "GUIDE.NG" beside "GUIDE.ng").
//   - Otherwise <dir><base>.ng, then <dir><base>.NG, the base name being the file name up to its
//     first point ("GUIDE", "GUIDE.xyz", "v1.2/GUIDE"). A bare name never opens the bare file:
//     that is the conversion's menu file.
// Every output is named from the base name, so an argument without one (".ng", ".hidden.ng")
// names no database.
//
//   const Database db = find_database(argv[k]);
//   if (!db.found()) { print db.message; ... }   // else open db.path; name outputs by db.arg.base
#pragma once

#include <string>
#include <string_view>

#include "cli/command_line.h"

namespace brevix {

struct Database {
  DatabaseArg arg;   // the argument taken apart: directory, file name, base name
  std::string path;  // the file taken, as given or built (the directory kept); empty: none
  std::string name;  // its file name, without the directory ("GUIDE.ng" for "GUIDE")
  // When there is none, the whole one-line message that says why, for every program alike:
  //   cannot read 'GUIDE.ng': no such file (tried 'GUIDE.ng' and 'GUIDE.NG')
  //   cannot read 'GUIDE.ng': is a directory | not a regular file | permission denied
  //   '.ng' has no base name: rename the database
  std::string message;

  bool found() const { return !path.empty(); }
};

Database find_database(std::string_view arg);

}  // namespace brevix
