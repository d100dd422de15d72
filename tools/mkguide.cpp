// Writes a synthetic guide of about the given size: mkguide --size 200M [--seed N] OUTPUT.ng
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "size_arg.h"
#include "synthetic_guide.h"

int main(int argc, char** argv) {
  long long size = 200LL << 20;
  unsigned long long seed = 1;
  const char* out = nullptr;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--size" && k + 1 < argc) {
      size = brevix::tools::parse_size(argv[++k]);
    } else if (a == "--seed" && k + 1 < argc) {
      seed = std::strtoull(argv[++k], nullptr, 10);
    } else if (out == nullptr && a[0] != '-') {
      out = argv[k];
    } else {
      out = nullptr;
      break;
    }
  }
  if (out == nullptr) {
    std::fprintf(stderr, "usage: mkguide [--size N[K|M|G]] [--seed N] OUTPUT.ng\n");
    return 2;
  }
  const auto bytes = brevix::build::synthetic_guide(size, seed);
  std::ofstream f(out, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return f ? 0 : 1;
}
