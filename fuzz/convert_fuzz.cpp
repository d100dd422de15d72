// libFuzzer target: the whole conversion, through the real driver, of arbitrary bytes taken as
// a database. Runs in a private temporary directory. Besides the sanitizers it checks what every
// run must keep to: exit status 0 exactly when the success line was printed, a success never
// shows progress beyond the end of the database (a file starting past it would be empty and
// its sections missing), no file named temp, and no file but the database and the outputs of
// its base name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "convert/driver.h"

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
  char* text = nullptr;
  std::size_t text_len = 0;
  std::FILE* console = open_memstream(&text, &text_len);
  const char* argv[] = {"brevix", "FZ", nullptr};
  const int status = brevix::run(2, argv, console);
  std::fclose(console);
  const std::string out(text, text_len);
  std::free(text);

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
  return 0;
}
