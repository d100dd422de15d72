// brevix-export: writes a guide database in one of its reading editions. The site (-f html) is
// the HTML edition's, the same code as brevix-html's.
#include <cstdio>

#include "export/program.h"
#include "html/program.h"

int main(int argc, char** argv) {
  return brevix::exporter::run(argc, argv, stdout, stderr, brevix::html::run);
}
