// Threads where the platform's C++ library has them: MinGW's win32 thread model has no
// std::thread and no std::mutex, and a program built with it runs everything on its one thread.
// A Mutex there locks nothing, as nothing runs beside the program but the console's interrupt
// handler, which never locks.
#pragma once

#if defined(_GLIBCXX_HAS_GTHREADS) || defined(_LIBCPP_VERSION) || defined(_MSC_VER)
#define BREVIX_CLI_THREADS 1
#include <mutex>
#include <thread>
#else
#define BREVIX_CLI_THREADS 0
#endif

namespace brevix {

#if BREVIX_CLI_THREADS
using CliMutex = std::mutex;
#else
struct CliMutex {
  void lock() {}
  void unlock() {}
};
#endif

class CliLock {
 public:
  explicit CliLock(CliMutex& m) : m_(m) { m_.lock(); }
  ~CliLock() { m_.unlock(); }
  CliLock(const CliLock&) = delete;
  CliLock& operator=(const CliLock&) = delete;

 private:
  CliMutex& m_;
};

}  // namespace brevix
