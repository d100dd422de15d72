#include "html/page_writer.h"

#include <utility>

#include "cli/interrupt.h"

namespace brevix::html {

PageWriter::PageWriter(SiteFiles& files) : files_(files) {
  piece_.reserve(kPieceBytes + (64 << 10));
#if BREVIX_HAS_THREADS
  // The writer works for the guide its caller works for (what an interrupt removes).
  thread_ = std::thread([this, guide = interrupt::guide_slot()] {
    const interrupt::InGuide in(guide);
    work();
  });
#endif
}

PageWriter::~PageWriter() {
  if (!piece_.empty()) {
    hand_over();  // bytes of a page that was never finished: dropped with its file
  }
  push({Step::stop, {}});
#if BREVIX_HAS_THREADS
  thread_.join();
#endif
  if (file_open_) {
    file_.discard();
  }
}

bool PageWriter::open(const std::string& name) {
  if (!files_.ok()) {
    return false;
  }
  push({Step::open, name});
  return true;
}

void PageWriter::finish(const std::string& name) {
  if (!piece_.empty()) {
    hand_over();
  }
  push({Step::finish, name});
}

void PageWriter::hand_over() {
  std::string next;
#if BREVIX_HAS_THREADS
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
#endif
  next.clear();
  if (next.capacity() < kPieceBytes) {
    next.reserve(kPieceBytes + (64 << 10));
  }
  std::swap(next, piece_);
  push({Step::bytes, std::move(next)});
}

void PageWriter::push(Step step) {
#if BREVIX_HAS_THREADS
  std::unique_lock<std::mutex> lock(mutex_);
  if (step.kind == Step::bytes) {
    changed_.wait(lock, [&] { return waiting_pieces_ < kWaitingPieces; });
    ++waiting_pieces_;
  }
  steps_.push_back(std::move(step));
  lock.unlock();
  changed_.notify_all();
#else
  run(step);
#endif
}

void PageWriter::run(Step& step) {
  switch (step.kind) {
    case Step::open:
      file_open_ = files_.open(file_, step.text);
      break;
    case Step::bytes:
      if (file_open_) {
        file_.write(step.text);
      }
      break;
    case Step::finish:
      if (file_open_) {
        files_.finish(file_, step.text);
        file_open_ = false;
      }
      break;
    case Step::stop:
      break;
  }
}

#if BREVIX_HAS_THREADS
void PageWriter::work() {
  for (;;) {
    Step step;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !steps_.empty(); });
      step = std::move(steps_.front());
      steps_.pop_front();
    }
    if (step.kind == Step::stop) {
      return;
    }
    run(step);
    if (step.kind == Step::bytes) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --waiting_pieces_;
        spare_.push_back(std::move(step.text));
      }
      changed_.notify_all();
    }
  }
}
#else
void PageWriter::work() {}
#endif

}  // namespace brevix::html
