// A small JSON reader for the tests: enough of RFC 8259 to read back what brevix-export writes
// and compare it with the guide, value by value. Throws std::runtime_error on anything else.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevix::testing {

// Reads JSON text into a tree of Json values for tests to inspect. Parser walks one string_view
// with a single cursor: value() recurses for objects and arrays, string() reads keys and strings,
// and document() requires that nothing but whitespace follows the value. Arrays and objects sit
// behind shared_ptr so that Json can hold containers of itself, and copies of a Json share them.
// Numbers are read only as signed 64-bit integers. Accessors throw on the wrong kind of value or a
// missing key.
struct Json;
using JsonArray = std::vector<Json>;
using JsonObject = std::map<std::string, Json, std::less<>>;

struct Json {
  std::variant<std::nullptr_t, bool, std::int64_t, std::string, std::shared_ptr<JsonArray>,
               std::shared_ptr<JsonObject>>
      v;

  bool is_null() const { return v.index() == 0; }
  std::int64_t num() const { return std::get<std::int64_t>(v); }
  const std::string& str() const { return std::get<std::string>(v); }
  const JsonArray& arr() const { return *std::get<std::shared_ptr<JsonArray>>(v); }
  const JsonObject& obj() const { return *std::get<std::shared_ptr<JsonObject>>(v); }
  // Throws instead of inserting, so a missing key fails the test rather than reading as null.
  const Json& operator[](std::string_view key) const {
    const auto it = obj().find(key);
    if (it == obj().end()) {
      throw std::runtime_error("no key " + std::string(key));
    }
    return it->second;
  }
  // at() throws std::out_of_range for an index past the end.
  const Json& operator[](std::size_t k) const { return arr().at(k); }
  bool has(std::string_view key) const { return obj().count(key) != 0; }
};

namespace json_detail {

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // The whole text must be one value; "1 2" reads 1, then fails at offset 2.
  Json document() {
    Json j = value();
    space();
    if (at_ != s_.size()) {
      fail("text behind the value");
    }
    return j;
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("JSON: " + what + " at " + std::to_string(at_));
  }
  // Only the four whitespace characters JSON allows are skipped.
  void space() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\n' || s_[at_] == '\r' || s_[at_] == '\t')) {
      ++at_;
    }
  }
  // Skips whitespace first, so punctuation is matched after any spacing.
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!take(c)) {
      fail(std::string("expected ") + c);
    }
  }
  // Matches bytes only, with no check of what follows, so "nullx" reads null and the x fails later
  // as unexpected text.
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) == w) {
      at_ += w.size();
      return true;
    }
    return false;
  }

  Json value() {
    space();
    if (at_ >= s_.size()) {
      fail("end of text");
    }
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      auto o = std::make_shared<JsonObject>();
      // An empty object is taken here; otherwise pairs are read while a comma follows, and a
      // repeated key keeps its last value.
      if (!take('}')) {
        do {
          space();
          std::string key = string();
          expect(':');
          (*o)[key] = value();
        } while (take(','));
        expect('}');
      }
      return {o};
    }
    if (c == '[') {
      ++at_;
      auto a = std::make_shared<JsonArray>();
      if (!take(']')) {
        do {
          a->push_back(value());
        } while (take(','));
        expect(']');
      }
      return {a};
    }
    if (c == '"') {
      return {string()};
    }
    if (word("null")) {
      return {nullptr};
    }
    if (word("true")) {
      return {true};
    }
    if (word("false")) {
      return {false};
    }
    // No fraction or exponent is read: "1.5" gives 1, and the '.' then fails as text behind the
    // value or as a missing separator.
    std::size_t end = at_;
    if (end < s_.size() && s_[end] == '-') {
      ++end;
    }
    while (end < s_.size() && s_[end] >= '0' && s_[end] <= '9') {
      ++end;
    }
    if (end == at_) {
      fail("no value");
    }
    const std::int64_t n = std::stoll(std::string(s_.substr(at_, end - at_)));
    at_ = end;
    return {n};
  }

  // Encodes one code point below 0x10000 as one to three UTF-8 bytes; 0xE9 gives 0xC3 then 0xA9.
  static void utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string string() {
    if (at_ >= s_.size() || s_[at_] != '"') {
      fail("expected a string");
    }
    ++at_;
    std::string out;
    while (at_ < s_.size() && s_[at_] != '"') {
      // The cast keeps bytes above 0x7F clear of the control-character check, so they are copied
      // unchanged.
      const auto c = static_cast<unsigned char>(s_[at_++]);
      if (c < 0x20) {
        fail("control character in a string");
      }
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) {
        fail("end in an escape");
      }
      const char e = s_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u':
          utf8(out,
               static_cast<std::uint32_t>(std::stoul(std::string(s_.substr(at_, 4)), nullptr, 16)));
          at_ += 4;
          break;
        default:
          fail("unknown escape");
      }
    }
    // The loop also stops at the end of text, so only a closing quote may end a string.
    if (at_ >= s_.size()) {
      fail("unended string");
    }
    ++at_;
    return out;
  }

  // Views the caller's text, which must outlive the parser.
  std::string_view s_;
  std::size_t at_ = 0;
};

}  // namespace json_detail

inline Json parse_json(std::string_view text) {
  return json_detail::Parser(text).document();
}

}  // namespace brevix::testing
