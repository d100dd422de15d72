// libFuzzer target: the whole conversion, through the real driver, of arbitrary bytes taken as
// a database, then its salvage (brevix --salvage). Runs in a private temporary directory.
// Besides the sanitizers it checks what every run must keep to: exit status 0 exactly when the
// success line was printed, a success never shows progress beyond the end of the database (a
// file starting past it would be empty and its sections missing), no file named temp, and no
// file but the database and the outputs of its base name. The salvage of a database that
// converts writes the same console and files; of one that does not, it ends with status 2, the
// RECOVERED line and files that rebuild (the rebuild checker), or with status 1 and no file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "convert/driver.h"
#include "rebuild_checker.h"

namespace {

namespace fs = std::filesystem;

const fs::path& work_dir() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "brevix-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::abort();
    }
    return fs::path(tmpl);
  }();
  return dir;
}

// The conversion writes into the working directory; libFuzzer's own paths may be relative to
// the directory it was started in, so every run goes there and back.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : back_(fs::current_path()) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(back_); }

 private:
  fs::path back_;
};

bool expected_name(const std::string& name) {
  return name == "FZ.ng" || name == "FZ" || name == "FZ.bat" ||
         (name.size() >= 6 && name.compare(0, 3, "FZ_") == 0);
}

// Every file in the directory but the database, by name.
std::map<std::string, std::string> outputs(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "FZ.ng") {
      std::ifstream f(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      files[name] = ss.str();
    }
  }
  return files;
}

// Runs brevix in the working directory, which holds the database alone.
int run_brevix(const fs::path& dir, bool salvage, std::string& out) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename() != "FZ.ng") {
      fs::remove_all(e.path());
    }
  }
  char* text = nullptr;
  std::size_t text_len = 0;
  std::FILE* console = open_memstream(&text, &text_len);
  const char* argv[] = {"brevix", salvage ? "--salvage" : "FZ", "FZ", nullptr};
  const int status = brevix::run(salvage ? 3 : 2, argv, console);
  std::fclose(console);
  out.assign(text, text_len);
  std::free(text);
  return status;
}

[[noreturn]] void fail(const char* what, const std::string& out) {
  std::fprintf(stderr, "%s:\n%s\n", what, out.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = work_dir();
  InDirectory in_dir(dir);
  for (const auto& e : fs::directory_iterator(dir)) {
    fs::remove_all(e.path());
  }
  if (std::FILE* db = std::fopen("FZ.ng", "wb")) {
    std::fwrite(data, 1, size, db);
    std::fclose(db);
  }
  std::string out;
  const int status = run_brevix(dir, false, out);

  const bool success = out.find("\nSUCCESSFUL - Created ") != std::string::npos;
  if ((status == 0) != success) {
    std::fprintf(stderr, "exit status %d does not match the console:\n%s\n", status, out.c_str());
    std::abort();
  }
  for (std::size_t at = out.find("% complete"); success && at != std::string::npos;
       at = out.find("% complete", at + 1)) {
    const std::size_t digits = out.rfind(' ', at) + 1;
    if (std::atol(out.c_str() + digits) > 100) {
      std::fprintf(stderr, "a success shows progress past the end:\n%s\n", out.c_str());
      std::abort();
    }
  }
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "temp" || !expected_name(name)) {
      std::fprintf(stderr, "unexpected file '%s'\n", name.c_str());
      std::abort();
    }
  }

  const auto converted = outputs(dir);
  std::string salvaged;
  const int salvage_status = run_brevix(dir, true, salvaged);
  const auto files = outputs(dir);
  for (const auto& [name, text] : files) {
    if (!expected_name(name)) {
      std::fprintf(stderr, "unexpected file '%s' of the salvage\n", name.c_str());
      std::abort();
    }
  }
  if (status == 0) {
    if (salvage_status != 0 || salvaged != out || files != converted) {
      fail("the salvage of a database that converts differs from the conversion", salvaged);
    }
  } else if (salvage_status == 2) {
    if (salvaged.find("\nRECOVERED - Created ") == std::string::npos) {
      fail("status 2 without the RECOVERED line", salvaged);
    }
    for (const std::string& fault : brevix::testing::check_rebuild(files, "FZ")) {
      fail(("the salvage's files do not rebuild: " + fault).c_str(), salvaged);
    }
  } else if (salvage_status != 1 || !files.empty()) {
    fail("a salvage that wrote nothing must end with status 1 and no file", salvaged);
  }
  return 0;
}
