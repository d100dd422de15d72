// Writes the sample guide of examples/: two menus, short and long entries, space runs, see-also
// references across files and an additional file reached only from a short entry line. With
// --art, a guide of code page 437 art instead (for the site's browser tests).
#include <cstdio>
#include <cstring>
#include <fstream>

#include "sample_guide.h"

int main(int argc, char** argv) {
  const bool art = argc == 3 && std::strcmp(argv[1], "--art") == 0;
  if (argc != 2 && !art) {
    std::fprintf(stderr, "usage: mksample [--art] OUTPUT.ng\n");
    return 2;
  }
  const auto bytes = art ? brevix::build::build_guide(brevix::build::make_art_guide)
                         : brevix::build::sample_guide();
  std::ofstream out(argv[argc - 1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
