// brevix-export: writes a guide database in one of its reading editions. The site (-f html) is
// the HTML edition's, the same code as brevix-html's.
#include <cstdio>

#include "cli/program_main.h"
#include "export/program.h"
#include "html/program.h"

int main(int argc, char** argv) {
  return brevix::program_main(argc, argv, 2, [](int n, const char* const* args) {
    return brevix::exporter::run(n, args, stdout, stderr, brevix::html::run);
  });
}
