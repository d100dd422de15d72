/*
 * Builds the names of a guide's source files from its base name, and checks whether a base name
 * collides with one of them. utf8_char_bytes measures one character, prefix_bytes adds up four of
 * them, and make_fn joins that prefix, an underscore and the padded number. FileNames builds these
 * names once and returns references into its own storage.
 */
#include "guide/naming.h"

#include <cstdio>

namespace brevix {

std::size_t utf8_char_bytes(std::string_view s) {
  if (s.empty()) {
    return 0;
  }
  // The cast to unsigned char makes bytes of 0x80 and up compare as large values rather than
  // negative ones.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) {
    return 1;
  }
  // The continuation bytes a lead byte takes, and the range its first one must lie in (which
  // rules out overlong forms, surrogates and code points beyond U+10FFFF).
  std::size_t more = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    lo = lead == 0xE0 ? 0xA0 : 0x80;
    hi = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    lo = lead == 0xF0 ? 0x90 : 0x80;
    hi = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 1;
  }
  // A lead byte of 0xE2 needs two continuation bytes, so in a two-byte s that lead counts as one
  // byte.
  if (s.size() <= more || b(1) < lo || b(1) > hi) {
    return 1;
  }
  for (std::size_t k = 2; k <= more; ++k) {
    if (b(k) < 0x80 || b(k) > 0xBF) {
      return 1;
    }
  }
  return more + 1;
}

std::size_t prefix_bytes(std::string_view name_long) {
  std::size_t at = 0;
  for (int c = 0; c < 4 && at < name_long.size(); ++c) {
    at += utf8_char_bytes(name_long.substr(at));
  }
  return at;
}

std::string make_fn(std::string_view name_long, long n) {
  std::string name(name_long.substr(0, prefix_bytes(name_long)));
  name += '_';
  if (n < 0) {
    name += "???";
  } else {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%03ld", n);
    name += digits;
  }
  return name;
}

FileNames::FileNames(std::string_view name_long, long count) : name_long_(name_long) {
  for (long f = -1; f < count; ++f) {
    names_.push_back(make_fn(name_long, f));
  }
}

const std::string& FileNames::operator()(long f) {
  if (f >= -1 && f + 1 < static_cast<long>(names_.size())) {
    return names_[static_cast<std::size_t>(f + 1)];
  }
  // Numbers outside the prebuilt range share other_, so a reference returned for one lasts only
  // until the next such call.
  other_ = make_fn(name_long_, f);
  return other_;
}

bool base_is_source_file_name(std::string_view base) {
  const std::size_t p = prefix_bytes(base);
  if (base.size() < p + 2 || base[p] != '_') {
    return false;
  }
  const std::string_view digits = base.substr(p + 1);
  long n = 0;
  for (char c : digits) {
    // Stopping once n passes 100000000 bounds n before it is multiplied by ten again.
    if (c < '0' || c > '9' || n > 100000000) {
      return false;
    }
    n = n * 10 + (c - '0');
  }
  // Building the name again rejects extra leading zeros: "ABCD_0012" parses to 12, which gives
  // "ABCD_012".
  return make_fn(base, n) == base;
}

}  // namespace brevix
