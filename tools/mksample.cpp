// Writes the sample guide of examples/: two menus, short and long entries, space runs, see-also
// references across files and an additional file reached only from a short entry line.
#include <cstdio>
#include <fstream>

#include "sample_guide.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksample OUTPUT.ng\n");
    return 2;
  }
  const auto bytes = brevix::build::sample_guide();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
