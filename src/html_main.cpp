// brevix-html: writes a guide database as a static web site.
#include <cstdio>

#include "html/program.h"

int main(int argc, char** argv) {
  return brevix::html::run(argc, argv, stdout, stderr);
}
