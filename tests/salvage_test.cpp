// brevix --salvage: damaged guides end to end on the real binary (what is written, what is
// listed as lost, the status), sound guides written as the conversion writes them, and generated
// damaged guides whose written files must rebuild.
#include "convert/salvage.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "convert/driver.h"
#include "damage.h"
#include "rebuild_checker.h"
#include "sample_guide.h"
#include "synthetic_guide.h"
#include "test_support.h"

namespace brevix {
namespace {

namespace fs = std::filesystem;
using build::Bytes;
using build::GuideBuilder;
using namespace std::string_literals;

// Each call builds a fresh copy, so a case that damages its bytes leaves the sample sound for the
// other cases.
Bytes sample() {
  return build::sample_guide();
}

// The sample guide with some stored bytes replaced by a field's value.
Bytes sample_with(std::int32_t offset, int width, long value) {
  Bytes db = sample();
  // Offset and width pick the stored bytes: the cases below use a 2-byte field at 683, a 1-byte
  // field at 803 and a 4-byte field at 489.
  build::put_field(db, {build::Field::number, offset, width, 0}, value);
  return db;
}

// Keeps the first length bytes, as if the guide had been cut short; length must not exceed
// db.size().
Bytes cut(const Bytes& db, std::size_t length) {
  return Bytes(db.begin(), db.begin() + static_cast<long>(length));
}

// What the conversion writes for the sound sample guide.
std::string converted(const std::string& name) {
  // Reads a checked-in expected file under BREVIX_SOURCE_DIR, so a case whose written file should
  // match the conversion's output compares against that file.
  return testing::read_file(fs::path(BREVIX_SOURCE_DIR) / "examples" / "expected" / name);
}

// Every written DEMO menu file opens with the guide's name and its five credit lines, two of them
// empty, each ended by CR LF.
const std::string kMenuStart =
    "!name: Brevix demo guide\r\n!credits:\r\nA small guide built by Brevix's own guide "
    "builder,\r\nto show a conversion from end to end.\r\n\r\n\r\nPublic domain\r\n";
std::string item(const std::string& prompt, const std::string& file) {
  return "       " + prompt + std::string(33 - prompt.size(), ' ') + " " + file + ".ngo\r\n";
}

// Console text of the boundary scan: detected(3, 1) reports 3 original files, then additional file
// 4, and ends with the "3 + 1" total before the menu file is written.
std::string detected(int originals, int additional) {
  std::string s = "    detected   " + std::to_string(originals) +
                  " original source files\n    ... searching for additional files\n";
  for (int f = 0; f < additional; ++f) {
    s += "    ... detected file " + std::to_string(originals + f + 1) + "\n";
  }
  return s + "\nBrevix detected " + std::to_string(originals) + " + " + std::to_string(additional) +
         " source files ...\n\n    writing batch & menu file...";
}

// One damaged guide: name labels failures through SCOPED_TRACE, console is matched after the
// banner, and files maps each written name to its full contents.
struct Case {
  const char* name;
  Bytes db;
  std::string console;  // behind the banner
  std::map<std::string, std::string> files;
};

TEST(Salvage, DamagedGuides) {
  // DEMO_000 as written when DEMO_001 is lost: LEFT()'s see-also keeps only "RIGHT()", where the
  // sound file also names DEMO_001.ngo:"VAL()".
  const std::string demo000_without_val =
      "!short:LEFT()      Leftmost characters\r\nLEFT(<text>, <count>)\r\n \r\nReturns the "
      "first <count> characters of <text>.\r\n!seealso: \"RIGHT()\"\r\n!short:RIGHT()     "
      "Rightmost characters\r\nRIGHT(<text>, <count>)\r\n \r\nReturns the last <count> "
      "characters of <text>.\r\n!seealso: \"LEFT()\"\r\n!short:\r\n!short:Conversions between "
      "strings and numbers\r\n";
  // Every case ends RECOVERED. The byte counts in the reports follow from the cut: cutting at 1000
  // ends the guide 1000 - 914 = 86 bytes into DEMO_001, 1170 - 1000 = 170 bytes before that file's
  // end; cutting at 1340 ends it 1340 - 1311 = 29 bytes into DEMO_003. Lost files drop out of the
  // menu file and the batch file, while an emptied menu's title, such as "Commands", is still
  // listed.
  const std::vector<Case> cases = {
      {"cut inside a file",
       cut(sample(), 1000),
       detected(3, 1) +
           " 52% complete\n    writing to file DEMO_000 ...\n\n"
           "    Parts of the guide that could not be read:\n"
           "    byte 914: the first section of source file DEMO_001, which menu item "
           "\"Numbers\" opens, is cut off: the guide ends 86 bytes into it, 170 bytes "
           "before the end of source file DEMO_001 (the file was cut short, by at "
           "least 337 bytes)\n"
           "    byte 1170: source file DEMO_002, which menu item \"Files\" opens, lies "
           "beyond the end of the guide\n"
           "    byte 1311: source file DEMO_003, which line \"Conversions between "
           "strings and numbers\" in DEMO_000 opens, lies beyond the end of the "
           "guide\n"
           "\nRECOVERED - Created 1 source file; 3 parts of the guide could not be "
           "read\n\n",
       {{"DEMO", kMenuStart + "\r\n!menu: Functions\r\n" + item("Strings", "DEMO_000") +
                     "\r\n!menu: Commands\r\n"},
        {"DEMO.bat", "ngc DEMO_000\r\nngml DEMO\r\n"},
        {"DEMO_000", demo000_without_val}}},
      {"cut at a file boundary",
       cut(sample(), 1170),
       detected(3, 1) + " 44% complete\n    writing to file DEMO_000 ... 78% complete\n"
                        "    writing to file DEMO_001 ...\n\n"
                        "    Parts of the guide that could not be read:\n"
                        "    byte 1170: the guide ends here, at the end of source file DEMO_001 "
                        "(the file was cut short, by at least 167 bytes)\n"
                        "    byte 1311: source file DEMO_003, which line \"Conversions between "
                        "strings and numbers\" in DEMO_000 opens, lies beyond the end of the "
                        "guide\n"
                        "\nRECOVERED - Created 2 source files; 2 parts of the guide could not be "
                        "read\n\n",
       {{"DEMO", kMenuStart + "\r\n!menu: Functions\r\n" + item("Strings", "DEMO_000") +
                     item("Numbers", "DEMO_001") + "\r\n!menu: Commands\r\n"},
        {"DEMO.bat", "ngc DEMO_000\r\nngc DEMO_001\r\nngml DEMO\r\n"},
        {"DEMO_000",
         "!short:LEFT()      Leftmost characters\r\nLEFT(<text>, <count>)\r\n \r\nReturns the "
         "first <count> characters of <text>.\r\n!seealso: \"RIGHT()\" DEMO_001.ngo:\"VAL()\"\r\n"
         "!short:RIGHT()     Rightmost characters\r\nRIGHT(<text>, <count>)\r\n \r\nReturns the "
         "last <count> characters of <text>.\r\n!seealso: \"LEFT()\"\r\n!short:\r\n"
         "!short:Conversions between strings and numbers\r\n"},
        {"DEMO_001", converted("DEMO_001")}}},
      // LEFT()'s long entry says it is 40 bytes longer: it runs over RIGHT()'s.
      {"a wrong section size",
       sample_with(683, 2, 136),
       detected(3, 1) + " 37% complete\n    writing to file DEMO_000 ... 65% complete\n"
                        "    writing to file DEMO_001 ... 83% complete\n"
                        "    writing to file DEMO_002 ... 94% complete\n\n"
                        "    ***  ADDITIONAL SOURCE FILES  ***\n\n"
                        "    writing to file DEMO_003 ...\n\n"
                        "    Parts of the guide that could not be read:\n"
                        "    byte 681: the long entry of line \"LEFT() Leftmost characters\" in "
                        "DEMO_000 could not be read (its head says it runs over the long entry "
                        "at byte 803, which a line leads to)\n"
                        "\nRECOVERED - Created 4 source files; 1 part of the guide could not be "
                        "read\n\n",
       {{"DEMO", converted("DEMO")},
        {"DEMO.bat", converted("DEMO.bat")},
        {"DEMO_000",
         "!short:LEFT()      Leftmost characters\r\n!short:RIGHT()     Rightmost "
         "characters\r\nRIGHT(<text>, <count>)\r\n \r\nReturns the last <count> characters of "
         "<text>.\r\n!short:\r\n!short:Conversions between strings and numbers\r\n"
         "!file: DEMO_003.ngo\r\n"},
        {"DEMO_001",
         "!short:VAL()       Number from text\r\nVAL(<text>)\r\n \r\nExample:\r\n    ? "
         "VAL(\"12\")        // 12\r\n!seealso: \"STR()\"\r\n!short:STR()       Text from "
         "number\r\nSTR(<number>)\r\n \r\nReturns <number> as text.\r\n"},
        {"DEMO_002", converted("DEMO_002")},
        {"DEMO_003", converted("DEMO_003")}}},
      // RIGHT()'s type byte says 7.
      {"a wrong type byte",
       sample_with(803, 1, 7),
       detected(3, 1) + " 37% complete\n    writing to file DEMO_000 ... 65% complete\n"
                        "    writing to file DEMO_001 ... 83% complete\n"
                        "    writing to file DEMO_002 ... 94% complete\n\n"
                        "    ***  ADDITIONAL SOURCE FILES  ***\n\n"
                        "    writing to file DEMO_003 ...\n\n"
                        "    Parts of the guide that could not be read:\n"
                        "    byte 803: the long entry of line \"RIGHT() Rightmost characters\" in "
                        "DEMO_000 could not be read (its type byte says 7, which is no section "
                        "type)\n"
                        "\nRECOVERED - Created 4 source files; 1 part of the guide could not be "
                        "read\n\n",
       {{"DEMO", converted("DEMO")},
        {"DEMO.bat", converted("DEMO.bat")},
        {"DEMO_000",
         "!short:LEFT()      Leftmost characters\r\nLEFT(<text>, <count>)\r\n \r\nReturns the "
         "first <count> characters of <text>.\r\n!seealso: DEMO_001.ngo:\"VAL()\"\r\n"
         "!short:RIGHT()     Rightmost characters\r\n!short:\r\n!short:Conversions between "
         "strings and numbers\r\n!file: DEMO_003.ngo\r\n"},
        {"DEMO_001", converted("DEMO_001")},
        {"DEMO_002", converted("DEMO_002")},
        {"DEMO_003", converted("DEMO_003")}}},
      // The menu item "Files" leads to byte 100; its long entry joins the file before it.
      {"a target into the header",
       sample_with(489, 4, 100),
       detected(3, 1) + " 37% complete\n    writing to file DEMO_000 ... 65% complete\n"
                        "    writing to file DEMO_001 ... 94% complete\n\n"
                        "    ***  ADDITIONAL SOURCE FILES  ***\n\n"
                        "    writing to file DEMO_003 ...\n\n"
                        "    Parts of the guide that could not be read:\n"
                        "    byte 100: the first section of source file DEMO_002, which menu item "
                        "\"Files\" opens, could not be read (it points into the guide's header)\n"
                        "\nRECOVERED - Created 3 source files; 1 part of the guide could not be "
                        "read\n\n",
       {{"DEMO", kMenuStart + "\r\n!menu: Functions\r\n" + item("Strings", "DEMO_000") +
                     item("Numbers", "DEMO_001") + "\r\n!menu: Commands\r\n"},
        {"DEMO.bat", "ngc DEMO_000\r\nngc DEMO_001\r\nngc DEMO_003\r\nngml DEMO\r\n"},
        {"DEMO_000", converted("DEMO_000")},
        {"DEMO_001", converted("DEMO_001") + converted("DEMO_002")},
        {"DEMO_003",
         "Conversions\r\n \r\nSee VAL() and STR().\r\n!seealso: DEMO_001.ngo:\"VAL()\" "
         "DEMO_001.ngo:\"STR()\"\r\n"}}},
      // Conversions, the target of the see-also title in DEMO_002, is cut off.
      {"a see-also target cut off",
       cut(sample(), 1340),
       detected(3, 1) + " 39% complete\n    writing to file DEMO_000 ... 68% complete\n"
                        "    writing to file DEMO_001 ... 87% complete\n"
                        "    writing to file DEMO_002 ...\n\n"
                        "    Parts of the guide that could not be read:\n"
                        "    byte 1311: the first section of source file DEMO_003, which line "
                        "\"Conversions between strings and numbers\" in DEMO_000 opens, is cut "
                        "off: the guide ends 29 bytes into it (the file was cut short, by at "
                        "least 54 bytes)\n"
                        "\nRECOVERED - Created 3 source files; 1 part of the guide could not be "
                        "read\n\n",
       {{"DEMO", converted("DEMO")},
        {"DEMO.bat", "ngc DEMO_000\r\nngc DEMO_001\r\nngc DEMO_002\r\nngml DEMO\r\n"},
        {"DEMO_000",
         "!short:LEFT()      Leftmost characters\r\nLEFT(<text>, <count>)\r\n \r\nReturns the "
         "first <count> characters of <text>.\r\n!seealso: \"RIGHT()\" DEMO_001.ngo:\"VAL()\"\r\n"
         "!short:RIGHT()     Rightmost characters\r\nRIGHT(<text>, <count>)\r\n \r\nReturns the "
         "last <count> characters of <text>.\r\n!seealso: \"LEFT()\"\r\n!short:\r\n"
         "!short:Conversions between strings and numbers\r\n"},
        {"DEMO_001", converted("DEMO_001")},
        {"DEMO_002",
         "Files are opened, read and closed with the commands below.\r\n \r\nOPEN     Opens a "
         "file\r\nCLOSE    Closes it\r\n"}}},
      // The line "first" leads to a short entry where its long entry should be.
      {"a missing long entry",
       build::build_guide([](GuideBuilder& g) {
         // A guide of one menu item whose short entry's first line leads to another short entry
         // instead of a long entry.
         g.header("Missing");
         g.menu("M", {{"a", g.at("a")}});
         g.label("a");
         // "first" leads to label b, a short entry, which the salvage reports at byte 480;
         // "second" leads to the long entry at two.
         g.short_entry({{"first", g.at("b")}, {"second", g.at("two")}});
         g.label("b");
         // The inner entry's line leads to one, so that long entry is still written, after "inner"
         // in DEMO_000.
         g.short_entry({{"inner", g.at("one")}});
         g.label("one");
         g.long_entry("one\0"s);
         g.label("two");
         g.long_entry("two\0"s);
       }),
       detected(1, 0) + " 74% complete\n    writing to file DEMO_000 ...\n\n"
                        "    Parts of the guide that could not be read:\n"
                        "    byte 480: the long entry of line \"first\" in DEMO_000 is missing (a "
                        "short entry stands there, not a long entry)\n"
                        "\nRECOVERED - Created 1 source file; 1 part of the guide could not be "
                        "read\n\n",
       {{"DEMO", "!name: Missing\r\n!credits:\r\n\r\n\r\n\r\n\r\n\r\n\r\n!menu: M\r\n" +
                     item("a", "DEMO_000")},
        {"DEMO.bat", "ngc DEMO_000\r\nngml DEMO\r\n"},
        {"DEMO_000", "!short:first\r\n!short:second\r\ntwo\r\n!short:inner\r\none\r\n"}}},
  };
  // Each case runs the real binary on the bytes saved as DEMO.ng and compares status, console and
  // the files that come back in r.files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = testing::run_brevix(c.db, "DEMO.ng", {"--salvage", "DEMO"});
    EXPECT_EQ(r.status, kRecovered);
    EXPECT_EQ(r.console, testing::banner() + c.console);
    auto files = r.files;
    // The input guide is listed among the files too, so it is removed and only the written files
    // are compared.
    files.erase("DEMO.ng");
    EXPECT_EQ(files, c.files);
    // check_rebuild must return no messages: the written sources have to build a guide again.
    EXPECT_EQ(testing::check_rebuild(files, "DEMO"), std::vector<std::string>{});
  }
}

// A database in which nothing can be read as a guide: status 1, no file, as a conversion's
// failures leave no outputs behind.
TEST(Salvage, NothingReadable) {
  // 2000 deterministic filler bytes, each k * 7919 mod 251 and so in 0 to 250, the same on every
  // run.
  Bytes noise(2000);
  for (std::size_t k = 0; k < noise.size(); ++k) {
    noise[k] = static_cast<std::uint8_t>(k * 7919 % 251);
  }
  // Besides the noise, the sample cut to 300 bytes and to 450 bytes must also yield nothing.
  for (const Bytes& db : {noise, cut(sample(), 300), cut(sample(), 450)}) {
    testing::TempDir dir;
    testing::write_file(dir.path() / "X.ng", testing::as_string(db));
    // Output would go to out under -o, and the run must not create that directory.
    const auto r = testing::run_brevix_in(dir.path(), {"--salvage", "-o", "out", "X"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, testing::banner() + "nothing in 'X.ng' can be read as a guide\n\n");
    // Only the input X.ng is left in the directory.
    EXPECT_EQ(r.files.size(), 1u);
    EXPECT_FALSE(fs::exists(dir.path() / "out"));
  }
}

// A file that cannot be written (the disk is full) ends the salvage with the write error and
// status 1, as in a conversion. Runs where a small tmpfs can be mounted.
TEST(Salvage, WriteErrorEndsWithStatus1) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "DEMO.ng", testing::as_string(cut(sample(), 1000)));
  // A disk with no room, so the first file written there fails, while the input stays outside it
  // in dir.
  testing::SmallDisk disk(dir.path() / "disk", 4, 4);  // full from the start
  if (!disk.mounted()) {
    GTEST_SKIP() << "no small tmpfs can be mounted here (not root, or a container forbids it)";
  }
  // Only the output directory lies on the small disk, so DEMO.ng can still be read.
  const auto r = testing::run_brevix_in(dir.path(), {"--salvage", "-o", "disk", "DEMO"});
  EXPECT_EQ(r.status, 1);
  // The write error's message must end the console, whatever was printed before it.
  EXPECT_TRUE(r.console.ends_with("\n\nERROR 7 !  Write error - possibly out of disk space\n\n"))
      << r.console;
}

// Sound guides: --salvage changes nothing, and the salvage's own writer, run on them, writes
// the same files as the conversion (its console shows the list and the RECOVERED line instead).
TEST(Salvage, SoundGuidesAsTheConversion) {
  // Fourteen sound guides: the sample, the lines guide and twelve synthetic guides for seeds 1 to
  // 12, whose first argument grows by 23 × 1024 per seed.
  std::vector<Bytes> guides = {sample(), build::build_guide(build::make_lines_guide)};
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    guides.push_back(build::synthetic_guide(static_cast<std::int64_t>(seed) * 23 * 1024, seed));
  }
  for (std::size_t k = 0; k < guides.size(); ++k) {
    SCOPED_TRACE("guide " + std::to_string(k));
    // A failing plain conversion ends the whole test, because ASSERT returns from the test body
    // and not just from this guide's iteration.
    const auto plain = testing::run_brevix(guides[k], "G.ng", {"G"});
    ASSERT_EQ(plain.status, 0) << plain.console;
    // With the flag after the name and a sound guide, --salvage must leave the status, console and
    // files exactly as the conversion has them.
    const auto salvaged = testing::run_brevix(guides[k], "G.ng", {"G", "--salvage"});
    EXPECT_EQ(salvaged.status, 0);
    EXPECT_EQ(salvaged.console, plain.console);
    EXPECT_EQ(salvaged.files, plain.files);

    // The salvage writer is then called in process, without the binary, to check that its own
    // output matches the conversion's files.
    testing::TempDir dir;
    testing::write_file(dir.path() / "G.ng", testing::as_string(guides[k]));
    testing::Captured console;
    Console con{console.file()};
    // The job names the input path, the base name G and the output directory with a trailing
    // slash; its last member creates dir/out and returns create_directory's result.
    const SalvageJob job{(dir.path() / "G.ng").string(), "G", (dir.path() / "out").string() + "/",
                         std::nullopt,
                         [&](std::string&) { return fs::create_directory(dir.path() / "out"); }};
    EXPECT_EQ(salvage(job, con).status, kRecovered);
    // The conversion's files, minus its input, must be exactly what the salvage wrote to out.
    auto files = plain.files;
    files.erase("G.ng");
    EXPECT_EQ(testing::list_files(dir.path() / "out"), files);
    // Unlike the plain run, the salvage writer's console contains the RECOVERED summary.
    EXPECT_NE(console.text().find("\nRECOVERED - Created "), std::string::npos);
  }
}

// Generated guides damaged every way: each run ends with status 0 (a conversion), 2 (written
// files that rebuild) or 1 (nothing written), and nothing is written outside the directory.
// How much comes back is tools/salvage_figure's to measure.
TEST(Salvage, GeneratedDamagedGuidesRebuild) {
  testing::TempDir root;
  // 400 runs; k % 4 cycles the damage mode argument through 0 to 3, and each run's generator is
  // seeded by k + 11, so a failure can be replayed from k alone.
  for (long k = 0; k < 400; ++k) {
    build::DamageRng rng(static_cast<std::uint64_t>(k) + 11);
    std::vector<build::Field> fields;
    // The same fields vector goes from synthetic_guide to damage, which returns the description
    // used by SCOPED_TRACE.
    Bytes db =
        build::synthetic_guide(4096 + rng.below(120 * 1024), static_cast<std::uint64_t>(k), fields);
    const std::string what = build::damage(db, fields, rng, static_cast<int>(k % 4));
    SCOPED_TRACE(what);
    // One run directory is cleared and remade for each guide, so files left by an earlier run
    // cannot mask or fake this run's output.
    const fs::path dir = root.path() / "run";
    fs::remove_all(dir);
    fs::create_directory(dir);
    testing::write_file(dir / "G.ng", testing::as_string(db));
    const auto r = testing::run_brevix_in(dir, {"--salvage", "G"});
    // Any other status stops the test at once.
    ASSERT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << r.status;
    // root must hold only run: the salvage wrote nothing beside its own directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.path()), fs::directory_iterator()), 1);
    if (r.status == 2) {
      // Status 2 means files were written: the summary line must be printed and the files must
      // rebuild.
      EXPECT_NE(r.console.find("\nRECOVERED - Created "), std::string::npos);
      EXPECT_EQ(testing::check_rebuild(r.files, "G"), std::vector<std::string>{});
    } else if (r.status == 1) {
      // Status 1 leaves only the input G.ng behind.
      EXPECT_EQ(r.files.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace brevix
