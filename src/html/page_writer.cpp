/*
 * Passes page bytes from the page maker to a writer thread through one queue of steps (open,
 * bytes, finish, stop), which the writer runs in order, so a file's bytes come after its open and
 * before its finish. Waiting byte pieces are counted and capped, and the maker blocks when the cap
 * is reached. Written piece buffers come back as spares for reuse. Without threads, push runs each
 * step at once.
 */
#include "html/page_writer.h"

#include <utility>

#include "cli/interrupt.h"

namespace brevix::html {

PageWriter::PageWriter(SiteFiles& files) : files_(files) {
  // The room past kPieceBytes means an append that crosses the threshold by up to 64 KiB does not
  // regrow the buffer.
  piece_.reserve(kPieceBytes + (64 << 10));
#if BREVIX_CLI_THREADS
  // The writer works for the guide its caller works for (what an interrupt removes).
  thread_ = std::thread([this, guide = interrupt::guide_slot()] {
    const interrupt::InGuide in(guide);
    work();
  });
#endif
}

PageWriter::~PageWriter() {
  if (!piece_.empty()) {
    hand_over(false);  // bytes of a page that was never finished: dropped with its file
  }
  // Stop is queued after any leftover piece, so the writer runs every earlier step before it
  // returns and join can end.
  push({Step::stop, {}}, true);
#if BREVIX_CLI_THREADS
  thread_.join();
#endif
  // A page that was opened but never finished still holds its file here, and the file is
  // discarded.
  if (file_open_) {
    file_.discard();
  }
}

bool PageWriter::open(const std::string& name) {
  if (!files_.ok()) {
    return false;
  }
  push({Step::open, name}, false);
  return true;
}

void PageWriter::finish(const std::string& name) {
  if (!piece_.empty()) {
    hand_over(false);
  }
  push({Step::finish, name}, true);
}

void PageWriter::hand_over(bool wake) {
  std::string next;
#if BREVIX_CLI_THREADS
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
#endif
  // A spare still holds the bytes it last carried; only its capacity is wanted.
  next.clear();
  if (next.capacity() < kPieceBytes) {
    next.reserve(kPieceBytes + (64 << 10));
  }
  std::swap(next, piece_);
  push({Step::bytes, std::move(next)}, wake);
}

void PageWriter::push(Step step, bool wake) {
#if BREVIX_CLI_THREADS
  std::unique_lock<std::mutex> lock(mutex_);
  if (step.kind == Step::bytes) {
    if (waiting_pieces_ >= kWaitingPieces) {
      // Steps pushed without wake may have left the writer asleep, and then no room would ever
      // free up, so it is woken before the maker waits.
      if (writer_waits_) {
        work_.notify_one();  // the pieces waiting are its to write
      }
      maker_waits_ = true;
      room_.wait(lock, [&] { return waiting_pieces_ < kWaitingPieces; });
      maker_waits_ = false;
    }
    ++waiting_pieces_;
  }
  steps_.push_back(std::move(step));
  const bool notify = wake && writer_waits_;
  lock.unlock();
  if (notify) {
    work_.notify_one();
  }
#else
  (void)wake;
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

#if BREVIX_CLI_THREADS
void PageWriter::work() {
  for (;;) {
    Step step;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      writer_waits_ = true;
      work_.wait(lock, [&] { return !steps_.empty(); });
      writer_waits_ = false;
      step = std::move(steps_.front());
      steps_.pop_front();
    }
    if (step.kind == Step::stop) {
      return;
    }
    run(step);
    if (step.kind == Step::bytes) {
      bool notify = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The count drops only after the piece is written, so the pieces held never exceed
        // kWaitingPieces.
        --waiting_pieces_;
        spare_.push_back(std::move(step.text));
        notify = maker_waits_;
      }
      if (notify) {
        room_.notify_one();
      }
    }
  }
}
#else
void PageWriter::work() {}
#endif

}  // namespace brevix::html
