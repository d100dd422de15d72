#include "export/reading.h"

#include "guide/naming.h"
#include "guide/salvage_walk.h"

namespace brevix::exporter {

namespace {

class Reading {
 public:
  Reading(guide::Guide& g, Formatter& out, const std::function<void(const Damage&)>& on_damage)
      : g_(g), out_(out), on_damage_(on_damage), table_(g.file_table()) {}

  Summary run(const std::string& base, Front front) {
    walk_.emplace(g_, table_, base, [this](std::int64_t offset, std::string why) {
      add_damage(offset, std::move(why));
    });
    for (std::size_t m = 0; m < g_.menus().size(); ++m) {
      std::vector<Target> items;
      for (std::size_t k = 0; k < g_.menus()[m].items.size(); ++k) {
        items.push_back(target(g_.menus()[m].items[k].target));
        item_of_file_.push_back({m, k});
      }
      front.items.push_back(std::move(items));
    }
    out_.front(front);
    Summary s;
    s.menus = static_cast<int>(g_.menus().size());
    s.files = std::max(table_.file_count(), 0);
    s.sections = static_cast<long>(walk_->section_count());
    for (int f = 0; f < s.files; ++f) {
      out_.file(source_file(f, base));
      for (const auto& [file, offset] : walk_->sections_of(f)) {
        section(offset);
      }
    }
    out_.further();
    // Reading a further section may find more, behind the ones there are.
    for (std::size_t k = 0; k < walk_->further().size(); ++k) {
      section(walk_->further()[k]);
    }
    out_.end(damage_);
    s.damage = static_cast<long>(damage_.size());
    return s;
  }

 private:
  void add_damage(std::int64_t offset, std::string why) {
    damage_.push_back({offset, std::move(why)});
    on_damage_(damage_.back());
  }

  Target target(std::optional<std::int32_t> t) {
    Target r;
    if (!t || *t < 0) {
      return r;
    }
    r.offset = *t;
    const guide::Place at = walk_->locate(t);
    r.leads = at.found();
    r.file = at.file;
    r.starts_file = at.file >= 0 && table_.addr[static_cast<std::size_t>(at.file)] == *t;
    return r;
  }

  SourceFile source_file(int f, const std::string& base) {
    SourceFile s;
    s.number = f;
    s.name = make_fn(base, f);
    s.original = f < table_.menu_file_count;
    s.start = table_.addr[static_cast<std::size_t>(f)];
    s.shown = table_.scan_error == 0 || !walk_->file_empty(f);
    if (s.original && static_cast<std::size_t>(f) < item_of_file_.size()) {
      s.item = item_of_file_[static_cast<std::size_t>(f)];
    }
    return s;
  }

  void section(std::int32_t offset) {
    if (g_.is_long_at(offset)) {
      // Written as it is read, never held as lines.
      text_.start(out_.long_style());
      const guide::Fault fault = g_.visit_long_at(offset, text_, block_);
      if (fault != guide::Fault::none) {
        add_damage(offset, guide::describe(fault));  // read once already: the file changed
        return;
      }
      text_.finish();
      targets_.clear();
      for (const auto& see : block_.seealso) {
        targets_.push_back(target(see.target));
      }
      out_.long_entry(offset, text_, block_, targets_);
      return;
    }
    g_.read_at(offset, current_);
    if (!current_.ok() || !current_.section.is_short()) {
      // Read once already by the walk, so only a file that changed under us gets here.
      add_damage(offset,
                 guide::describe(current_.ok() ? guide::Fault::not_a_section : current_.fault));
      return;
    }
    targets_.clear();
    for (const auto& line : current_.section.short_entry().lines) {
      targets_.push_back(target(line.target));
    }
    out_.short_entry(offset, current_.section.short_entry(), targets_);
  }

  guide::Guide& g_;
  Formatter& out_;
  const std::function<void(const Damage&)>& on_damage_;
  FileTable table_;
  std::vector<Damage> damage_;
  std::optional<guide::SalvageWalk> walk_;
  // The menu and item that open original file f, at f: the menus' items in order.
  std::vector<std::pair<std::size_t, std::size_t>> item_of_file_;
  // A short entry, read into again and again: its lines keep their storage.
  guide::ReadResult current_;
  LongLines text_;          // a long entry's text, written as it is read
  guide::LongEntry block_;  // a long entry's see-also block
  std::vector<Target> targets_;
};

}  // namespace

Summary read_in_order(guide::Guide& g, const std::string& base, Front front, Formatter& out,
                      const std::function<void(const Damage&)>& on_damage) {
  Reading r(g, out, on_damage);
  return r.run(base, std::move(front));
}

}  // namespace brevix::exporter
