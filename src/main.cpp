// brevix: turns a compiled guide database back into its sources.
#include <cstdio>

#include "cli/program_main.h"
#include "convert/driver.h"

int main(int argc, char** argv) {
  return brevix::program_main(
      argc, argv, 1, [](int n, const char* const* args) { return brevix::run(n, args, stdout); });
}
