/*
 * Tests the text that report_error writes: each case builds a RunState over an empty in-memory
 * reader, sets its position, file table, current file and section type by hand, captures what the
 * Console receives and compares it whole or in part.
 */
#include <gtest/gtest.h>

#include "convert/error_report.h"
#include "test_support.h"

namespace brevix {
namespace {

// Returns the full console text of one report, with the reader's i and the file table set directly
// instead of read from a database.
std::string report(Error code, std::int64_t i, std::vector<std::int64_t> addr, int cur_file = 1,
                   int section_type = 0) {
  RunState st{Reader::from_memory(nullptr, 0), "GUIDE"};
  st.in.i = i;
  st.addr = std::move(addr);
  st.cur_file = cur_file;
  st.section_type = section_type;
  testing::Captured out;
  Console con{out.file()};
  report_error(code, st, con);
  return out.text();
}

TEST(ErrorReport, SectionTooLongExampleByteForByte) {
  // 12 is i minus addr[cur_file], 512 - 500; EOF shows the last table entry (900), and only the
  // entries before it get addr lines.
  EXPECT_EQ(report(Error::section_too_long, 512, {378, 500, 700, 900}),
            "\n\nERROR 4 !  Section is 12 bytes too long\n\n"
            "    Byte number = 512\n"
            "    EOF = 900\n\n"
            "    addr[0] = 378\n"
            "    addr[1] = 500\n"
            "    addr[2] = 700\n");
}

TEST(ErrorReport, Messages) {
  struct Case {
    Error code;
    std::int64_t i;
    std::vector<std::int64_t> addr;
    int section_type;
    const char* message;
  } cases[] = {
      {Error::header_length, 400, {390, 900}, 0, "Header is 10 bytes too long"},
      {Error::header_length, 380, {390, 900}, 0, "Header is 10 bytes too short"},
      {Error::not_followed, 400, {390, 900}, 7, "Section # 0 is not followed by # 1 ( 7 )"},
      {Error::unknown_section, 400, {390, 900}, 2, "Cannot recognize section # 2"},
      {Error::no_eof, 400, {390, 900}, 0, "Did not reach EOF on input database"},
      {Error::lines_waiting, 400, {390, 900}, 0, "Did not reach EOF on 'temp' file"},
      {Error::write_failed, 400, {390, 900}, 0, "Write error - possibly out of disk space"},
  };
  for (const auto& c : cases) {
    std::string text = report(c.code, c.i, c.addr, 1, c.section_type);
    // Only the part before the byte-number block is compared, so one table serves every code; the
    // number after ERROR is the enum's value.
    EXPECT_EQ(text.substr(0, text.find("\n\n    Byte")),
              "\n\nERROR " + std::to_string(static_cast<int>(c.code)) + " !  " + c.message)
        << c.message;
  }
}

// With no file in the table, no addr line is printed; the EOF line shows the length.
TEST(ErrorReport, EmptyFileTableShowsOnlyTheLength) {
  EXPECT_EQ(report(Error::header_length, 378, {378 + 30}),
            "\n\nERROR 1 !  Header is 30 bytes too short\n\n"
            "    Byte number = 378\n"
            "    EOF = 408\n\n");
}

}  // namespace
}  // namespace brevix
