#include "cli/database.h"

#include <vector>

#include "cli/paths.h"

namespace brevix {

Database find_database(std::string_view given) {
  Database db;
  db.arg = split_database_arg(given);
  if (db.arg.base.empty()) {
    db.message = "'";
    db.message += given;
    db.message += "' has no base name: rename the database";
    return db;
  }
  std::vector<std::string> tried;
  if (db.arg.name.find('.') != std::string::npos) {
    tried.emplace_back(given);
  }
  for (const char* ext : {".ng", ".NG"}) {
    const std::string name = db.arg.dir + db.arg.base + ext;
    if (tried.empty() || tried[0] != name) {
      tried.push_back(name);
    }
  }
  // The first name that is a regular file names the database. Anything else is passed over
  // (and tested before it is ever opened: opening a FIFO would wait for a writer, a device
  // could be anything), but named when no database is found.
  std::string first_problem;
  for (const std::string& name : tried) {
    const FileKind kind = target_kind(name);
    if (kind == FileKind::regular) {
      if (const int e = open_for_reading(name); e != 0) {
        db.message = "cannot read '" + name + "': " + reason(e);
        return db;
      }
      db.path = name;
      db.name = name.substr(db.arg.dir.size());
      return db;
    }
    if (kind != FileKind::missing && first_problem.empty()) {
      first_problem = "cannot read '" + name + "': " +
                      (kind == FileKind::directory ? "is a directory" : "not a regular file");
    }
  }
  if (!first_problem.empty()) {
    db.message = first_problem;
    return db;
  }
  db.message = "cannot read '" + tried[0] + "': no such file (tried ";
  for (std::size_t k = 0; k < tried.size(); ++k) {
    db.message += (k == 0 ? "'" : k + 1 == tried.size() ? " and '" : ", '") + tried[k] + "'";
  }
  db.message += ")";
  return db;
}

}  // namespace brevix
