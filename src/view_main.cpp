// brevix-view: reads a guide database full-screen in the terminal.
#include <cstdio>
#include <exception>

#include "view/program.h"

int main(int argc, char** argv) {
  try {
    return brevix::view::run(argc, argv, stdout, stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brevix-view: %s\n", e.what());
    return brevix::view::kFailed;
  }
}
