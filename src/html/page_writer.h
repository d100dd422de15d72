// The entry pages' files, written beside the pages that make them: the writer of the pages hands
// each page's bytes over in large pieces, and a thread of its own creates the files, writes the
// pieces and closes the files, so that the system's work for them (creating a file, copying its
// bytes) runs beside the making of the next page. Where the platform's C++ library has no
// threads (MinGW's win32 thread model), every step is done at once when it is handed over: the
// same files either way.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "cli/out_file.h"
#include "html/background.h"
#include "html/site_files.h"

namespace brevix::html {

class PageWriter {
 public:
  explicit PageWriter(SiteFiles& files);
  // Waits until every file handed over is written.
  ~PageWriter();
  PageWriter(const PageWriter&) = delete;
  PageWriter& operator=(const PageWriter&) = delete;

  // Begins the page file `name`; false when the site has failed already (nothing more is
  // worth writing). A file that cannot be created makes the site fail when the writer gets
  // there, and what is written to it is dropped.
  bool open(const std::string& name);
  // Bytes of the page begun last.
  void write(std::string_view s) {
    piece_.append(s);
    if (piece_.size() >= kPieceBytes) {
      hand_over(true);
    }
  }
  // Ends the page begun last: it is closed once its bytes are written.
  void finish(const std::string& name);

 private:
  // A piece is handed over when it holds this much: more than the file's own buffer, so that
  // the file writes it straight through.
  static constexpr std::size_t kPieceBytes = 320 << 10;
  // Pieces waiting to be written, at most: the memory the writer holds stays bounded.
  static constexpr std::size_t kWaitingPieces = 4;

  struct Step {
    enum Kind { open, bytes, finish, stop } kind = stop;
    std::string text;  // the file's name, or the bytes
  };

  void hand_over(bool wake);
  // Queues a step; `wake` wakes the writer if it waits. Opening a file wakes nobody: the writer
  // opens it with the bytes that follow, so that a page costs it one wake-up, not three.
  void push(Step step, bool wake);
  void run(Step& step);  // on the writer's side
  void work();           // the writer thread: steps in order until stop

  SiteFiles& files_;
  std::string piece_;  // the bytes of the page being made, not yet handed over
  // On the writer's side.
  OutFile file_;
  bool file_open_ = false;
#if BREVIX_CLI_THREADS
  std::mutex mutex_;
  std::condition_variable work_;  // steps came for the writer
  std::condition_variable room_;  // a piece was written
  bool writer_waits_ = false;
  bool maker_waits_ = false;
  std::deque<Step> steps_;
  std::size_t waiting_pieces_ = 0;
  std::vector<std::string> spare_;  // written pieces, kept for their memory
  std::thread thread_;
#endif
};

}  // namespace brevix::html
