// Writes the fuzzer's seed corpus: small valid databases made by the guide builder, and damaged
// copies of them (cut short, a type byte changed, a size field changed).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "guide_builder.h"
#include "sample_guide.h"

namespace {

using namespace brevix::build;
using namespace std::string_literals;

std::vector<Bytes> valid_guides() {
  std::vector<Bytes> guides;
  guides.push_back(sample_guide());
  guides.push_back(build_guide([](GuideBuilder& g) {
    g.header("Tiny");
    g.menu("M", {{"Only", g.at("e")}});
    g.label("e");
    g.long_entry("hello\0"s);
  }));
  guides.push_back(build_guide(make_lines_guide));
  GuideBuilder empty;
  empty.header("Empty");
  guides.push_back(empty.bytes());
  return guides;
}

// Writes one input; false when it could not be written whole.
bool write(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkcorpus: cannot write '%s'\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkcorpus DIRECTORY\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "mkcorpus: '%s' is no directory; create it first\n", dir.c_str());
    return 1;
  }
  bool ok = true;
  int n = 0;
  for (const Bytes& g : valid_guides()) {
    ok = write(dir + "/valid-" + std::to_string(n) + ".ng", g) && ok;
    // Cut short at a few places behind the header.
    for (std::size_t cut = 378; cut < g.size(); cut += (g.size() - 378) / 5 + 1) {
      ok = write(dir + "/cut-" + std::to_string(n) + "-" + std::to_string(cut) + ".ng",
                 Bytes(g.begin(), g.begin() + static_cast<long>(cut))) &&
           ok;
    }
    // A size field doubled and a type byte changed, at the first entry section.
    if (g.size() > 500) {
      Bytes damaged = g;
      damaged[430] ^= 0x40;
      ok = write(dir + "/damaged-" + std::to_string(n) + ".ng", damaged) && ok;
    }
    ++n;
  }
  return ok ? 0 : 1;
}
