/*
 * Turns numbers, lines of guide text and file names into the strings that pages and scripts embed:
 * decimal numbers, words with their spaces squeezed, percent-encoded URLs and their inverse, and
 * escaped HTML and JavaScript string contents. Guide text is escaped through the code page's glyph
 * helpers. File names are treated as UTF-8, and utf8_char_bytes decides how many bytes each
 * character spans, so a multi-byte character is copied whole while a single byte is checked on its
 * own.
 */
#include "html/markup.h"

#include <charconv>

#include "guide/naming.h"
#include "html/glyphs.h"

namespace brevix::html {

std::string num(std::int64_t v) {
  return std::to_string(v);
}

void append_num(std::string& out, std::int64_t v) {
  // 24 bytes hold any int64 in decimal (19 digits and a sign), so to_chars cannot run out of room
  // here.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string squeeze(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t k = 0;
  const std::size_t n = text.size();
  while (k < n) {
    while (k < n && text[k] == ' ') {
      ++k;
    }
    if (k == n) {
      break;
    }
    // A space goes only before the second and later words, so "  a   b " becomes "a b".
    if (!out.empty()) {
      out += ' ';
    }
    const std::size_t word = k;
    while (k < n && text[k] != ' ') {
      ++k;
    }
    out.append(text.data() + word, k - word);
  }
  return out;
}

std::string url(std::string_view name) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += ch;
    } else {
      out += '%';
      // High nibble first, then low: a space (byte 0x20) becomes "%20".
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

}  // namespace

std::string from_url(std::string_view u) {
  std::string name;
  for (std::size_t k = 0; k < u.size(); ++k) {
    // A % is decoded only when two hex digits of either case follow it, so "%41" gives 'A' while
    // "%4" or "%zz" at the end is kept literally.
    if (u[k] == '%' && k + 2 < u.size() && hex_value(u[k + 1]) >= 0 && hex_value(u[k + 2]) >= 0) {
      name += static_cast<char>(hex_value(u[k + 1]) * 16 + hex_value(u[k + 2]));
      k += 2;
    } else {
      name += u[k];
    }
  }
  return name;
}

void append_words_html(std::string& out, std::string_view text, const guide::CodePage& page) {
  append_words_html_escaped(out, text, page);
}

std::string html_text(std::string_view bytes, const guide::CodePage& page) {
  std::string out;
  append_html(out, bytes, page);
  return out;
}

std::string file_name_html(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t k = 0; k < name.size();) {
    const std::size_t n = utf8_char_bytes(name.substr(k));
    const auto c = static_cast<unsigned char>(name[k]);
    // A character of one byte that is not printable ASCII, such as 0x1B, is written as the text
    // \x1B; a multi-byte character is copied unchanged.
    if (n == 1 && (c >= 0x80 || c < 0x20 || c == 0x7F)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (n == 1) {
      append_html(out, name.substr(k, 1), guide::CodePage::cp437());  // ASCII alike in all
    } else {
      out.append(name.substr(k, n));
    }
    k += n;
  }
  return out;
}

void append_js_utf8(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t k = 0; k < name.size();) {
    const std::size_t n = utf8_char_bytes(name.substr(k));
    const auto c = static_cast<unsigned char>(name[k]);
    // Multi-byte characters are tested first and copied raw, so only single bytes reach the
    // escapes below.
    if (n > 1) {
      out.append(name.substr(k, n));
    } else if (c >= 0x80 || c < 0x20 || c == 0x7F) {
      out += "\\x";  // shown as file_name_html() shows it
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else if (c == '"' || c == '\\') {
      // Quote and backslash are escaped so that the double-quoted string ends only where the
      // caller closes it.
      out += '\\';
      out += name[k];
    } else if (c == '<') {
      // A raw '<' could begin "</script>" inside an inline script and end it early, so it is
      // written as a Unicode escape.
      out += "\\u003c";
    } else {
      out += name[k];
    }
    k += n;
  }
}

}  // namespace brevix::html
