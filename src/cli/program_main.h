// The entry every program shares: a program's main hands over its arguments and the function
// that runs it, and returns what that returns.
//   - On Windows the arguments come from the wide command line, handed on in UTF-8: main's own
//     argv holds them in the ANSI code page, which loses every character outside it. A console
//     shows UTF-8 while the program runs, so that the names it prints are readable.
//   - Interrupts are set up (cli/interrupt.h); their line goes to `note_fd`.
#pragma once

namespace brevix {

using Program = int (*)(int argc, const char* const* argv);

int program_main(int argc, char** argv, int note_fd, Program program);

}  // namespace brevix
