// Writes the sample guide of examples/: two menus, short and long entries, space runs, see-also
// references across files and an additional file reached only from a short entry line. With
// --art, a guide of code page 437 art instead (for the site's browser tests); --russian, the
// small Russian guide in code page 866 (examples/RU.ng).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "russian_guide.h"
#include "sample_guide.h"

int main(int argc, char** argv) {
  const bool art = argc == 3 && std::string_view(argv[1]) == "--art";
  const bool russian = argc == 3 && std::string_view(argv[1]) == "--russian";
  if (argc != 2 && !art && !russian) {
    std::fprintf(stderr, "usage: mksample [--art | --russian] OUTPUT.ng\n");
    return 2;
  }
  const auto bytes = art       ? brevix::build::build_guide(brevix::build::make_art_guide)
                     : russian ? brevix::build::russian_guide()
                               : brevix::build::sample_guide();
  std::ofstream out(argv[argc - 1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
