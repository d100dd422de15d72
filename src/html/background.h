// A task that runs beside the caller, on a thread of its own where the platform's C++ library has
// threads, else (MinGW's win32 thread model) when it is waited for: the same work either way, so
// the same bytes. A gate lets the task wait until the caller has done something.
#pragma once

#include <functional>
#include <utility>

#include "cli/interrupt.h"
#include "cli/threads.h"

#if BREVIX_CLI_THREADS
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace brevix::html {

// A lock for what the threads of a site share; without threads it locks nothing.
using Mutex = CliMutex;
using Lock = CliLock;

// Opened once; wait() returns once it is open.
class Gate {
 public:
  void open() {
#if BREVIX_CLI_THREADS
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_.store(true, std::memory_order_release);
    }
    opened_.notify_all();
#endif
  }
  void wait() {
#if BREVIX_CLI_THREADS
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [&] { return open_.load(std::memory_order_relaxed); });
#endif
  }
  // Whether it is open, without waiting and without the lock, so that a task may ask often
  // (always, without threads: the task runs when it is waited for, behind everything the caller
  // did).
  bool is_open() const {
#if BREVIX_CLI_THREADS
    return open_.load(std::memory_order_acquire);
#else
    return true;
#endif
  }

 private:
#if BREVIX_CLI_THREADS
  std::mutex mutex_;
  std::condition_variable opened_;
  std::atomic<bool> open_{false};
#endif
};

class Background {
 public:
  explicit Background(std::function<void()> task) : task_(std::move(task)) {
#if BREVIX_CLI_THREADS
    // The task works for the guide its caller works for (what an interrupt removes).
    thread_ = std::thread([this, guide = interrupt::guide_slot()] {
      const interrupt::InGuide in(guide);
      task_();
    });
#endif
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() {
    join();
  }

  // Waits for the task to end (or, without threads, runs it now).
  void join() {
#if BREVIX_CLI_THREADS
    if (thread_.joinable()) {
      thread_.join();
    }
#else
    if (task_) {
      std::exchange(task_, nullptr)();
    }
#endif
  }

 private:
  std::function<void()> task_;
#if BREVIX_CLI_THREADS
  std::thread thread_;
#endif
};

}  // namespace brevix::html
