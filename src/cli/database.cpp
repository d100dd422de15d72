#include "cli/database.h"

#include <filesystem>
#include <system_error>

namespace brevix {

std::string find_database(const std::string& given) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path p(given);
  if (fs::exists(p, ec) || p.filename().string().find('.') != std::string::npos) {
    return given;
  }
  for (const char* ext : {".ng", ".NG"}) {
    if (fs::exists(fs::path(given + ext), ec)) {
      return given + ext;
    }
  }
  return given;
}

}  // namespace brevix
