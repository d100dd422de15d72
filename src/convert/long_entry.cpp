#include "convert/long_entry.h"

#include <algorithm>
#include <cstring>

#include "input/coding.h"
#include "input/sections.h"

namespace brevix {

FileLookup::FileLookup(const std::vector<std::int64_t>& addr) {
  const std::size_t files = addr.empty() ? 0 : addr.size() - 1;
  suffix_min_.resize(files);
  for (std::size_t f = files; f-- > 0;) {
    suffix_min_[f] = f + 1 == files ? addr[f] : std::min(addr[f], suffix_min_[f + 1]);
  }
}

int FileLookup::file_of(std::int64_t offset) const {
  auto above = std::upper_bound(suffix_min_.begin(), suffix_min_.end(), offset);
  return static_cast<int>(above - suffix_min_.begin()) - 1;
}

namespace {

class LongEntrySink : public SectionSink {
  static constexpr std::size_t kBlockOutputBytes = coding::kBlockBytes / 2 * 255;

 public:
  LongEntrySink(const FileLookup& files, FileNames& names, int opened_count, OutFile& out,
                Console& con)
      : files_(files), names_(names), opened_count_(opened_count), out_(out), con_(con) {}

  void long_byte(int c) {
    out_.put(static_cast<char>(c));
    line_empty_ = false;
  }
  const std::uint8_t* long_plain(const std::uint8_t* p, const std::uint8_t* last) {
    const std::uint8_t* end = out_.put_plain(p, last);
    line_empty_ = line_empty_ && end == p;
    return end;
  }
  // A window of text at once: the block scan finds its line ends and space runs, and the plain
  // characters between them are decoded with one copy each, straight into the output buffer.
  const std::uint8_t* long_window(const std::uint8_t* p, const std::uint8_t* last,
                                  const std::uint8_t* end) {
    bool empty = line_empty_;
    while (p < last) {
      const std::size_t block = std::min<std::size_t>(coding::kBlockBytes, last - p);
      // A block's output is at most 32 space runs of 255 spaces, or 64 lines of " \r\n".
      char* dst = out_.reserve(kBlockOutputBytes);
      std::uint64_t events = coding::event_mask(p, block);
      const std::uint8_t* run = p;  // the plain characters not yet written begin here
      while (events != 0) {
        const int k = coding::lowest_bit(events);
        events &= events - 1;
        const std::uint8_t* const at = p + k;
        if (at > run) {
          dst = coding::decode_copy(dst, run, static_cast<std::size_t>(at - run));
          empty = false;
        }
        if (*at == coding::kStoredLineEnd) {
          if (empty) {
            *dst++ = ' ';  // the guide compiler would drop a truly empty line
          }
          *dst++ = '\r';
          *dst++ = '\n';
          empty = true;
          run = at + 1;
          continue;
        }
        if (at + 1 == end) {
          // The run's length byte lies in the next window: the caller takes the run.
          out_.commit(dst);
          line_empty_ = empty;
          return at;
        }
        const int n = coding::decode(at[1]);
        std::memset(dst, ' ', static_cast<std::size_t>(n));
        dst += n;
        empty = false;
        run = at + 2;
        if (k + 1 < 64) {
          events &= ~(std::uint64_t{1} << (k + 1));  // the length byte is no event
        }
      }
      const std::uint8_t* const block_end = p + block;
      if (run < block_end) {
        dst = coding::decode_copy(dst, run, static_cast<std::size_t>(block_end - run));
        empty = false;
        run = block_end;
      }
      out_.commit(dst);
      p = run;
    }
    line_empty_ = empty;
    return p;
  }
  void long_run(int n) {
    out_.spaces(n);
    line_empty_ = false;
  }
  void long_line_end() {
    if (line_empty_) {
      out_.put(' ');  // the guide compiler would drop a truly empty line
    }
    out_.write("\r\n");
    line_empty_ = true;
  }

  void seealso_begin(int count) {
    out_.write("!seealso: ");
    if (count == 0) {
      out_.write("\r\n");
    }
  }
  void seealso_target(std::int32_t t) { targets_.push_back(t); }
  void titles_begin() {
    title_ = 0;
    qualify();
    out_.put('"');
  }
  void title_char(int c) { out_.put(static_cast<char>(c)); }
  void title_next() {
    ++title_;
    out_.write("\" ");
    qualify();
    out_.put('"');
  }
  void titles_end() { out_.write("\"\r\n"); }

 private:
  // Names the object file of the current title's target when it is not the file being
  // written. A title beyond the see-also count has no target: it lies in no file.
  void qualify() {
    const int f = title_ < targets_.size() ? files_.file_of(targets_[title_]) : -1;
    if (f == -1) {
      con_.print(" WARNING - Database error ! ...");
    }
    if (f + 1 != opened_count_) {
      out_.write(names_(f));
      out_.write(".ngo:");
    }
  }

  const FileLookup& files_;
  FileNames& names_;
  const int opened_count_;
  OutFile& out_;
  Console& con_;
  bool line_empty_ = true;
  std::vector<std::int32_t> targets_;  // seealso_addr
  std::size_t title_ = 0;
};

}  // namespace

int write_long_entry(RunState& st, const FileLookup& files, FileNames& names, int opened_count,
                     OutFile& out, Console& con) {
  LongEntrySink sink{files, names, opened_count, out, con};
  return read_long(st.in, sink);
}

}  // namespace brevix
