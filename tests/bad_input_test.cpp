// Damaged databases: cut short at every offset, type bytes, sizes, counts and targets changed.
// Whatever the bytes, a run ends with the success line and status 0, or with a message and
// status 1; a success leaves every file it claims complete and never shows progress beyond the
// end of the database; a database cut short before its last file never succeeds; no file named
// temp; nothing is written outside the working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "convert/driver.h"
#include "guide/naming.h"
#include "rebuild_checker.h"
#include "sample_guide.h"
#include "site_checker.h"
#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using build::Field;
using build::GuideBuilder;
using build::SeeAlso;
using namespace std::string_literals;

struct Outcome {
  int status;
  std::string console;
  std::map<std::string, std::string> files;
};

// Converts (or salvages) in a fresh directory below `root`, through the real driver, in this
// process.
Outcome convert(const fs::path& root, const build::Bytes& db, bool salvage = false) {
  const fs::path dir = root / "run";
  fs::remove_all(dir);
  fs::create_directory(dir);
  testing::write_file(dir / "BAD.ng", testing::as_string(db));
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  testing::Captured console;
  const char* argv[] = {"brevix", salvage ? "--salvage" : "BAD", "BAD", nullptr};
  const int status = run(salvage ? 3 : 2, argv, console.file());
  fs::current_path(back);
  return {status, console.text(), testing::list_files(dir)};
}

// A salvage ends as a conversion (status 0, the success line), with written files that rebuild
// and the RECOVERED line (status 2), or with nothing written (status 1); nothing is written
// outside the working directory.
void check_salvage(const fs::path& root, const Outcome& o, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  switch (o.status) {
    case 0:
      EXPECT_NE(o.console.find("\n\nSUCCESSFUL - Created "), std::string::npos) << o.console;
      break;
    case 2:
      EXPECT_NE(o.console.find("\nRECOVERED - Created "), std::string::npos) << o.console;
      EXPECT_EQ(testing::check_rebuild(o.files, "BAD"), std::vector<std::string>{}) << o.console;
      break;
    case 1:
      EXPECT_EQ(o.files.size(), 1u) << o.console;
      break;
    default:
      ADD_FAILURE() << "status " << o.status << "\n" << o.console;
  }
}

void check(const fs::path& root, const Outcome& o, const std::string& what) {
  SCOPED_TRACE(what);
  static const std::regex success_line("\n\nSUCCESSFUL - Created ([0-9]+) source files !\n\n$");
  std::smatch m;
  const bool success = std::regex_search(o.console, m, success_line);
  EXPECT_EQ(o.status, success ? 0 : 1) << o.console;
  EXPECT_EQ(o.files.count("temp"), 0u);
  // Nothing beside the run's own directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  if (success) {
    const int n = std::stoi(m[1]);
    std::string batch;
    for (int f = 0; f < n; ++f) {
      const std::string name = make_fn("BAD", f);
      batch += "ngc " + name + "\r\n";
      EXPECT_EQ(o.files.count(name), 1u) << name;
    }
    EXPECT_EQ(o.files.count("BAD"), 1u);
    EXPECT_EQ(o.files.at("BAD.bat"), batch + "ngml BAD\r\n");
    EXPECT_EQ(o.files.size(), 3u + static_cast<std::size_t>(n));
    // Every file starts within the database.
    static const std::regex percent(" ([0-9]+)% complete\n");
    for (std::sregex_iterator p(o.console.begin(), o.console.end(), percent), end; p != end; ++p) {
      EXPECT_LE(std::stoi((*p)[1]), 100);
    }
  } else if (o.files.count("BAD.bat") != 0) {
    const std::string& batch = o.files.at("BAD.bat");
    EXPECT_EQ(batch.substr(batch.size() - 10), "ngml BAD\r\n");
  }
}

// The databases damaged below, with the fields the builder laid down.
struct Base {
  const char* name;
  std::function<void(GuideBuilder&)> make;
};

const Base kBases[] = {
    {"sample", build::make_sample},
    {"lines", build::make_lines_guide},
};

void put(build::Bytes& db, const Field& f, long value) {
  for (int k = 0; k < f.width; ++k) {
    db[static_cast<std::size_t>(f.offset + k)] = static_cast<std::uint8_t>(
        ((static_cast<unsigned long>(value) >> (8 * k)) & 0xFF) ^ kCodeKey);
  }
}

TEST(BadInput, CutShortAtEveryOffset) {
  testing::TempDir root;
  for (const Base& base : kBases) {
    const auto db = build::build_guide(base.make);
    const auto whole = testing::run_front(db, false);
    ASSERT_EQ(whole.error, Error::none);
    const std::int64_t last_start = whole.addr[whole.addr.size() - 2];
    for (std::size_t cut = 0; cut < db.size(); ++cut) {
      const build::Bytes part(db.begin(), db.begin() + static_cast<long>(cut));
      const std::string what = std::string(base.name) + " cut at " + std::to_string(cut);
      const Outcome o = convert(root.path(), part);
      check(root.path(), o, what);
      // A header alone is a whole guide without menus and files.
      if (cut != kHeaderBytes && static_cast<std::int64_t>(cut) < last_start) {
        EXPECT_EQ(o.status, 1) << what;
      }
    }
  }
}

// Every database of kBases with one interpreted field changed: each type byte to 0 to 3, each
// size and count to 0, 1, its true value plus or minus 1 and its largest value, each target to
// -1, 0, an offset inside the menus, the last byte, the length and beyond it. `run` gets the
// damaged bytes and what was done to them.
void for_each_changed_field(
    const std::function<void(const build::Bytes&, const std::string&)>& run) {
  for (const Base& base : kBases) {
    std::vector<Field> fields;
    const auto db = build::build_guide(base.make, fields);
    const long length = static_cast<long>(db.size());
    for (const Field& f : fields) {
      std::vector<long> values;
      switch (f.kind) {
        case Field::type:
          values = {0, 1, 2, 3};
          break;
        case Field::number:
          values = {0, 1, f.value - 1L, f.value + 1L, f.width == 1 ? 255 : 65535};
          break;
        case Field::target:
          values = {-1, 0, 400, length - 1, length, length + 1000};
          break;
      }
      for (long v : values) {
        auto damaged = db;
        put(damaged, f, v);
        run(damaged, std::string(base.name) + " field at " + std::to_string(f.offset) + " set to " +
                         std::to_string(v));
      }
    }
  }
}

TEST(BadInput, FieldsChanged) {
  testing::TempDir root;
  for_each_changed_field([&](const build::Bytes& damaged, const std::string& what) {
    check(root.path(), convert(root.path(), damaged), what);
  });
}

TEST(BadInput, SalvageCutShortAtEveryOffset) {
  testing::TempDir root;
  for (const Base& base : kBases) {
    const auto db = build::build_guide(base.make);
    for (std::size_t cut = 0; cut < db.size(); ++cut) {
      const build::Bytes part(db.begin(), db.begin() + static_cast<long>(cut));
      check_salvage(root.path(), convert(root.path(), part, true),
                    std::string(base.name) + " cut at " + std::to_string(cut));
    }
  }
}

TEST(BadInput, SalvageFieldsChanged) {
  testing::TempDir root;
  for_each_changed_field([&](const build::Bytes& damaged, const std::string& what) {
    check_salvage(root.path(), convert(root.path(), damaged, true), what);
  });
}

// The HTML edition on the same damage: status 0 or 2 (2 exactly when damage is listed), every
// link of what was written resolves and lands, nothing outside the site's directory.
TEST(BadInput, HtmlCutShortAtEveryOffset) {
  testing::TempDir root;
  for (const Base& base : kBases) {
    const auto db = build::build_guide(base.make);
    for (std::size_t cut = 0; cut < db.size(); ++cut) {
      const build::Bytes part(db.begin(), db.begin() + static_cast<long>(cut));
      testing::check_guide(root.path(), part, false,
                           std::string(base.name) + " cut at " + std::to_string(cut));
    }
  }
}

TEST(BadInput, HtmlFieldsChanged) {
  testing::TempDir root;
  for_each_changed_field([&](const build::Bytes& damaged, const std::string& what) {
    testing::check_guide(root.path(), damaged, false, what);
  });
}

}  // namespace
}  // namespace brevix
