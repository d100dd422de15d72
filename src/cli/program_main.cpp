/*
 * Starts every program: on Windows it rebuilds argv as UTF-8 from the wide command line, switches
 * a console to UTF-8 output and restores it afterwards, even after an interrupt. Elsewhere it
 * installs interrupt handling and passes argc and argv through unchanged.
 */
#include "cli/program_main.h"

#include <string>
#include <vector>

#include "cli/interrupt.h"

#if defined(_WIN32)
// windows.h comes first: the other Windows headers need its types.
// clang-format off
#include <windows.h>
#include <io.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#endif

namespace brevix {

#if defined(_WIN32)

namespace {

// Non-zero only after the switch to UTF-8, so restore_console() does nothing otherwise.
UINT console_code_page = 0;  // the console's own, while it shows UTF-8; 0: left alone

void restore_console() {
  if (console_code_page != 0) {
    SetConsoleOutputCP(console_code_page);
  }
}

std::string utf8(const wchar_t* w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  // n counts the terminating null, which resize() then drops; when the conversion fails, the
  // single placeholder byte is dropped instead, leaving an empty string.
  std::string s(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  }
  s.resize(s.size() - 1);
  return s;
}

}  // namespace

int program_main(int /*argc*/, char** /*argv*/, int note_fd, Program program) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int k = 0; k < count; ++k) {
    args.push_back(utf8(wide[k]));
  }
  LocalFree(wide);
  std::vector<const char*> argv;
  for (const auto& a : args) {
    argv.push_back(a.c_str());
  }
  argv.push_back(nullptr);

  // The switch happens only when standard output or standard error is a console.
  if ((_isatty(_fileno(stdout)) || _isatty(_fileno(stderr))) && GetConsoleOutputCP() != CP_UTF8) {
    console_code_page = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
  }
  // Registered so that an interrupt that ends the run still puts back the console's code page.
  interrupt::at_end(restore_console);
  interrupt::install(note_fd);
  const int status = program(count, argv.data());
  // Flushing before the restore makes sure the buffered UTF-8 text is shown while the console
  // still reads UTF-8.
  std::fflush(stdout);
  std::fflush(stderr);
  restore_console();
  return status;
}

#else

int program_main(int argc, char** argv, int note_fd, Program program) {
  interrupt::install(note_fd);
  return program(argc, argv);
}

#endif

}  // namespace brevix
