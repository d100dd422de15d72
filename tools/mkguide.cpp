// Writes a synthetic guide of about the given size: mkguide [--size 200M] [--seed N] OUTPUT.ng
// The guide is written under a temporary name beside OUTPUT and renamed when it is complete, so
// an interrupted run never leaves a partial guide under the name.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "size_arg.h"
#include "synthetic_guide.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: mkguide [--size N[K|M|G]] [--seed N] OUTPUT.ng\n"
               "  --size  about how large the guide is, at most 2G (default 200M)\n"
               "  --seed  which guide of that size (default 1)\n");
  return 2;
}

int generate(int argc, char** argv) {
  long long size = 200LL << 20;
  unsigned long long seed = 1;
  const char* out = nullptr;
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if ((a == "--size" || a == "--seed") && k + 1 >= argc) {
      return usage();
    }
    if (a == "--size") {
      const auto n = brevix::tools::parse_size(argv[++k]);
      if (!n) {
        return usage();
      }
      size = *n;
    } else if (a == "--seed") {
      const auto n = brevix::tools::parse_count(argv[++k], ~0ULL);
      if (!n) {
        return usage();
      }
      seed = *n;
    } else if (out == nullptr && !a.empty() && a[0] != '-') {
      out = argv[k];
    } else {
      return usage();
    }
  }
  if (out == nullptr) {
    return usage();
  }
  const auto bytes = brevix::build::synthetic_guide(size, seed);
  const std::string partial = std::string(out) + ".partial-" + std::to_string(getpid());
  std::FILE* f = std::fopen(partial.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "mkguide: cannot create '%s': %s\n", partial.c_str(),
                 std::strerror(errno));
    return 1;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(partial.c_str(), out) != 0) {
    std::fprintf(stderr, "mkguide: cannot write '%s': %s\n", out, std::strerror(errno));
    std::remove(partial.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return generate(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkguide: %s\n", e.what());
    return 1;
  }
}
