// brevix: turns a compiled guide database back into its sources.
#include <cstdio>

#include "convert/driver.h"

int main(int argc, char** argv) {
  return brevix::run(argc, argv, stdout);
}
