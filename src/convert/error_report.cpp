/*
 * Builds the text of each numbered conversion error from the run state and prints the error
 * report. error_message picks a format for the code and fills in either a byte difference measured
 * from the input position or the current section type. report_error prints that message, then the
 * input position, the last file-table address as EOF, and every address from addr[0] up to
 * file_count(). Error::none and Error::cannot_open give an empty message.
 */
#include "convert/error_report.h"

#include <cstdio>

namespace brevix {

namespace {

std::string format_long(const char* fmt, long value) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, value);
  return text;
}

}  // namespace

std::string error_message(Error code, const RunState& st) {
  switch (code) {
    case Error::header_length: {
      // addr[0] is where the header check expects the header to end. For example, i = 130 against
      // addr[0] = 128 reports 2 bytes too long, and i = 120 reports 8 bytes too short.
      const long diff = static_cast<long>(st.in.i - st.addr[0]);
      return diff > 0 ? format_long("Header is %ld bytes too long", diff)
                      : format_long("Header is %ld bytes too short", -diff);
    }
    case Error::not_followed:
      return format_long("Section # 0 is not followed by # 1 ( %ld )", st.section_type);
    case Error::unknown_section:
      return format_long("Cannot recognize section # %ld", st.section_type);
    case Error::section_too_long:
      return format_long("Section is %ld bytes too long",
                         static_cast<long>(st.in.i - st.addr[st.cur_file]));
    case Error::no_eof:
      return "Did not reach EOF on input database";
    case Error::lines_waiting:
      return "Did not reach EOF on 'temp' file";
    case Error::write_failed:
      return "Write error - possibly out of disk space";
    case Error::ends_too_soon: {
      // A database shorter than its header ends before the header does; any other, before the
      // range being walked does.
      const std::int64_t due = st.in.i < kHeaderBytes ? kHeaderBytes : st.addr[st.cur_file];
      return format_long("Database ends %ld bytes too soon", static_cast<long>(due - st.in.i));
    }
    case Error::read_failed:
      return "Read error on input database";
    case Error::none:
    case Error::cannot_open:
      break;
  }
  return {};
}

void report_error(Error code, const RunState& st, Console& con) {
  con.print("\n\nERROR %d !  %s\n\n", static_cast<int>(code), error_message(code, st).c_str());
  con.print("    Byte number = %ld\n", static_cast<long>(st.in.i));
  // An empty table prints EOF as 0.
  con.print("    EOF = %ld\n\n", st.addr.empty() ? 0L : static_cast<long>(st.addr.back()));
  // The addr table must hold at least file_count() entries.
  for (int p = 0; p < st.file_count(); ++p) {
    con.print("    addr[%d] = %ld\n", p, static_cast<long>(st.addr[p]));
  }
}

}  // namespace brevix
