/*
 * Writes the sources of a damaged guide. salvage opens the database, lets a SalvageWalk find every
 * part it can read, creates the output directory, the batch file and the menu file, and then hands
 * over to Writer. Writer::run writes the menu file, sorts the parts by file, and writes each
 * written file's parts into one OutFile that is closed and reopened under the next file's name.
 * Each close updates the line an interrupt prints, and the run ends with the losses list and the
 * batch file's last line. converts_whole runs only the file table scan, to tell whether a plain
 * conversion would go through.
 */
#include "convert/salvage.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "cli/interrupt.h"
#include "cli/out_file.h"
#include "cli/paths.h"
#include "convert/long_entry.h"
#include "convert/menu_pass.h"
#include "convert/short_lines.h"
#include "convert/source_pass.h"
#include "guide/file_table.h"
#include "guide/naming.h"
#include "guide/salvage_walk.h"
#include "input/sections.h"

namespace brevix {

namespace {

// Lost parts listed on the console, at most; the closing line counts them all.
constexpr std::size_t kMaxListed = 1000;

// A see-also title is written only when its target is a section that is written; it names that
// section's file unless the section lies in the file being written.
class WrittenNames : public SeeAlsoNames {
 public:
  WrittenNames(const guide::SalvageWalk& walk, FileNames& names) : walk_(walk), names_(names) {}
  void set_file(int f) { file_ = f; }
  // Null leaves the title out: k is past the targets, or the walk has no part at the target. An
  // empty name means the section lies in the file set by set_file; any other target gets its
  // file's name from names_.
  const std::string* name_of(std::size_t k, std::span<const std::int32_t> targets) override {
    const guide::Part* p = k < targets.size() ? walk_.part_at(targets[k]) : nullptr;
    if (p == nullptr) {
      return nullptr;
    }
    return p->file == file_ ? &none_ : &names_(p->file);
  }

 private:
  const guide::SalvageWalk& walk_;
  FileNames& names_;
  int file_ = -1;
  // The empty name returned for a target in the current file; it is a member so that the returned
  // pointer stays valid.
  const std::string none_;
};

// A short entry's lines into ShortLines, as the section reading hands them over.
struct LinesSink : SectionSink {
  ShortLines* lines;
  void short_line(long m) { lines->line(m); }
  void short_byte(int c) { lines->byte(c); }
  void short_chars(std::span<const std::uint8_t> coded) { lines->chars(coded); }
  void short_run(int n) { lines->run(n); }
};

class Writer {
 public:
  Writer(const SalvageJob& job, const guide::SalvageWalk& walk, Reader in, Console& con)
      : job_(job),
        walk_(walk),
        in_(std::move(in)),
        con_(con),
        names_(job.name_long, walk.file_count() + 1),
        see_also_(walk, names_) {}

  // Expects menu and batch open and the interrupt note set by salvage. Returns kRecovered with
  // named_ + 1 files, or the outcome of write_error or failed, with the files closed under their
  // names so far.
  Conversion run(OutFile& menu, OutFile& batch) {
    const int files = walk_.file_count();
    const int originals = walk_.menu_file_count();
    con_.print("    detected %3d original source files\n", originals);
    con_.print("    ... searching for additional files\n");
    for (int f = originals; f < files; ++f) {
      con_.print("    ... detected file %d\n", f + 1);
    }
    con_.print("\nBrevix detected %d + %d source files ...\n\n", originals, files - originals);
    con_.print("    writing batch & menu file...");

    // Only the original files are handed to write_menu_file, each with whether it is written.
    std::vector<bool> keep(static_cast<std::size_t>(originals));
    for (int f = 0; f < originals; ++f) {
      keep[static_cast<std::size_t>(f)] = walk_.file_written(f);
    }
    write_menu_file(in_, job_.name_long, keep, menu, batch);

    // The parts of each file, in file order.
    std::vector<const guide::Part*> order;
    for (const guide::Part& p : walk_.parts()) {
      order.push_back(&p);
    }
    // The stable sort keeps each file's parts in walk order and makes them contiguous, so the loop
    // below takes each file's parts as the run [first, next).
    std::stable_sort(order.begin(), order.end(),
                     [](const guide::Part* a, const guide::Part* b) { return a->file < b->file; });
    OutFile& out = menu;  // closed and replaced by each source file in turn, as in a conversion
    int created = 0;
    bool additional = false;
    std::size_t next = 0;
    // f runs one past the last file: f == files stands for the sections of no source file, which
    // is why names_ was built with file_count() + 1 names.
    for (int f = 0; f <= files; ++f) {
      const std::size_t first = next;
      // The run is passed over even when the file is not written, so the parts of an unwritten
      // file are never written.
      while (next < order.size() && order[next]->file == f) {
        ++next;
      }
      if (!walk_.file_written(f)) {
        continue;
      }
      const std::string& name = names_(f);
      // Additional files, and the file of sections of no source file, get their own ngc line here.
      if (f >= originals) {
        batch.write("ngc ");
        batch.write(name);
        batch.write("\r\n");
      }
      // The first close is the menu file's, since out is bound to menu; a write error found on
      // closing stops the run.
      if (!close_file(out)) {
        return write_error();
      }
      if (!out.reopen(job_.out_dir + name)) {
        return failed("cannot write to '" + job_.out_dir + name + "': " + reason(out.error()));
      }
      last_ = name;
      ++created;
      // The last entry of the file table is taken as the database length. The share is that of the
      // bytes before the file: a start of 5000 out of 20000 gives 25, clamped to 0..100.
      const std::int64_t length = walk_.files().back();
      const std::int64_t start =
          f < files ? walk_.files()[static_cast<std::size_t>(f)] : order[first]->offset;
      const std::int64_t percent =
          length > 0 ? std::clamp<std::int64_t>(start * 100 / length, 0, 100) : 0;
      // The additional heading is printed once, before the first additional file that is written;
      // the sections of no file get their own heading.
      const char* heading = nullptr;
      if (f == files) {
        heading = "SECTIONS OF NO SOURCE FILE";
      } else if (f >= originals && !additional) {
        heading = kAdditionalFiles;
        additional = true;
      }
      print_progress(con_, percent, heading, name);
      // Titles that lead into this file are then written without a file name.
      see_also_.set_file(f);
      for (std::size_t k = first; k < next; ++k) {
        write_part(*order[k], out);
      }
    }
    // Closes the last source file, or the menu file when no source file was written.
    if (!close_file(out)) {
      return write_error();
    }

    const auto& losses = walk_.losses();
    con_.print("\n\n    Parts of the guide that could not be read:\n");
    // At most kMaxListed losses are listed: with 1003, the console gets 1000 lines and then "and 3
    // more".
    for (std::size_t k = 0; k < losses.size() && k < kMaxListed; ++k) {
      con_.print("    byte %lld: %s\n", static_cast<long long>(losses[k].offset),
                 losses[k].words.c_str());
    }
    if (losses.size() > kMaxListed) {
      con_.print("    and %zu more\n", losses.size() - kMaxListed);
    }
    // The batch file's last line links the menu file.
    batch.write("ngml ");
    batch.write(job_.name_long);
    batch.write("\r\n");
    if (!batch.close()) {
      return write_error();
    }
    // With every file closed, the note an interrupt prints is cleared.
    interrupt::set_note("");
    Conversion done;
    done.status = kRecovered;
    done.files = named_ + 1;  // and the batch file
    done.lost = std::to_string(losses.size()) + (losses.size() == 1 ? " part" : " parts") +
                " of the guide could not be read";
    con_.print("\nRECOVERED - Created %d source %s; %s\n", created, created == 1 ? "file" : "files",
               done.lost.c_str());
    return done;
  }

 private:
  // Closes a file, which takes its name, and says so in the line an interrupt prints, in one
  // step: the menu file first, then the source files as they are written.
  bool close_file(OutFile& out) {
    // Hold keeps an interrupt from landing between the close and the new note.
    const interrupt::Hold hold;
    const bool ok = out.close();
    ++closed_;
    // named_ counts only the closes that succeeded, while closed_ counts every close, the menu
    // file first. With closed_ at 3, the note reads "and 2 source files up to" last_, the file
    // just closed.
    named_ += ok ? 1 : 0;
    std::string line = "\ninterrupted: " + job_.name_long;
    if (closed_ > 1) {
      line += " and " + std::to_string(closed_ - 1) + " source " +
              (closed_ == 2 ? "file" : "files") + " up to " + last_;
    }
    line += " were written; the other files are unchanged\n";
    interrupt::set_note(line);
    return ok;
  }

  // The files counted are those closed under their names; the batch file is not among them.
  Conversion write_error() {
    con_.print("\n\nERROR 7 !  Write error - possibly out of disk space\n");
    Conversion done;
    done.files = named_;
    done.lost = "ERROR 7: Write error - possibly out of disk space";
    return done;
  }

  // The failure line goes to the console and becomes the one-line outcome.
  Conversion failed(std::string line) {
    con_.print("%s\n", line.c_str());
    Conversion done;
    done.files = named_;
    done.lost = std::move(line);
    return done;
  }

  // A long part for which behind_line holds is not written on its own; instead, short lines with
  // an entry link write their target in place.
  void write_part(const guide::Part& p, OutFile& out) {
    if (!p.is_short) {
      if (!walk_.behind_line(p.offset)) {
        write_long(p.offset, out);
      }
      return;
    }
    // Each part kind starts reading with seek, then get_cvt. lines_ and line_addr_ are reused from
    // part to part, and line(0) clears lines_.
    in_.seek(p.offset);
    in_.get_cvt();
    LinesSink sink;
    sink.lines = &lines_;
    read_short(in_, line_addr_, sink);
    // A line of damaged text must not end early: CR and LF in it are written as spaces.
    std::replace(lines_.all_text().begin(), lines_.all_text().end(), '\r', ' ');
    std::replace(lines_.all_text().begin(), lines_.all_text().end(), '\n', ' ');
    const auto links = walk_.links_of(p.offset);
    for (std::size_t m = 0; m < lines_.count(); ++m) {
      write_short_line(out, lines_.text(m));
      // A line past the walk's links takes a default LineLink. An entry link writes the long entry
      // right after its line; a file link writes a "!file:" line naming that file.
      const guide::LineLink link = m < links.size() ? links[m] : guide::LineLink{};
      if (link.kind == guide::LineLink::entry) {
        write_long(link.to, out);
      } else if (link.kind == guide::LineLink::file) {
        write_file_line(out, names_(link.to));
      }
    }
  }

  void write_long(std::int64_t offset, OutFile& out) {
    in_.seek(offset);
    in_.get_cvt();
    // See-also titles go through see_also_, so they name only sections the walk has, relative to
    // the file set last.
    write_long_entry(in_, see_also_, out, true);
  }

  const SalvageJob& job_;
  int closed_ = 0;    // the menu file and the source files closed so far
  long named_ = 0;    // of them, those that took their names
  std::string last_;  // the source file written last
  const guide::SalvageWalk& walk_;
  Reader in_;
  Console& con_;
  FileNames names_;
  // see_also_ holds a reference to names_, so it must stay declared after names_ so that it is
  // built after it.
  WrittenNames see_also_;
  ShortLines lines_;
  // Scratch for read_short, kept across parts.
  std::vector<std::int32_t> line_addr_;
};

}  // namespace

// The reader is moved into the walk state for the scan and moved back, so the caller keeps it
// where the scan left it. The result is true only when the scan ends with WalkStop::none.
bool converts_whole(Reader& in) {
  WalkState st{std::move(in)};
  ScanObserver nobody;
  const WalkStop stop = scan_file_table(st, nobody);
  in = std::move(st.in);
  return stop == WalkStop::none;
}

Conversion salvage(const SalvageJob& job, Console& con) {
  Conversion done;
  // Each failure prints its line and returns done with that line as what was lost.
  const auto fail = [&](std::string line) {
    con.print("%s\n", line.c_str());
    done.lost = std::move(line);
    return done;
  };
  const std::string& db_path = job.db_path;
  std::optional<guide::Guide> g = guide::Guide::open(db_path);
  // The reader is opened only when the guide opened; either failure is reported with errno's
  // reason.
  std::optional<Reader> in = g ? Reader::open_file(db_path) : std::nullopt;
  if (!g || !in) {
    return fail("cannot read '" + db_path + "': " + reason(errno));
  }
  const FileTable table = g->file_table();
  // The callback drops what the walk reports as it goes; the losses are read from walk.losses() at
  // the end.
  const guide::SalvageWalk walk(
      *g, table, job.name_long, [](std::int64_t, std::string) {}, guide::Reach::all);
  // When nothing is readable, the run fails before any directory or file is made.
  if (walk.parts().empty()) {
    return fail("nothing in '" + db_path + "' can be read as a guide");
  }
  if (std::string why; !job.make_output_dir(why)) {
    return fail("cannot create directory '" + job.output_dir.value_or("") + "': " + why);
  }
  // The menu file has the bare base name and the batch file the base name plus ".bat", both under
  // out_dir.
  const std::string batch_name = job.out_dir + job.name_long + ".bat";
  const std::string menu_name = job.out_dir + job.name_long;
  OutFile batch = OutFile::create(batch_name);
  if (!batch.is_open()) {
    return fail("cannot write to '" + batch_name + "': " + reason(batch.error()));
  }
  OutFile menu = OutFile::create(menu_name);
  if (!menu.is_open()) {
    return fail("cannot write to '" + menu_name + "': " + reason(menu.error()));
  }
  // The note an interrupt prints until Writer's first close replaces it.
  interrupt::set_note("\ninterrupted: no file was written; the files are unchanged\n");
  Writer writer(job, walk, std::move(*in), con);
  return writer.run(menu, batch);
}

}  // namespace brevix
