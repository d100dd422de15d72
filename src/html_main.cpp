// brevix-html: writes a guide database as a static web site.
#include <cstdio>

#include "cli/program_main.h"
#include "html/program.h"

int main(int argc, char** argv) {
  return brevix::program_main(argc, argv, 2, [](int n, const char* const* args) {
    return brevix::html::run(n, args, stdout, stderr);
  });
}
