// The error report: a numbered message, then a dump of the position counter and the file table.
#pragma once

#include "cli/console.h"
#include "convert/run_state.h"

namespace brevix {

// The message of an error code 1 to 7, as the report prints it.
std::string error_message(Error code, const RunState& st);

// Prints the report of code 1 to 7. The caller runs the finish afterwards.
void report_error(Error code, const RunState& st, Console& con);

}  // namespace brevix
