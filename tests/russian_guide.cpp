/*
 * Lays down a small Russian guide whose text cp866 turns into code page 866 bytes before it
 * reaches the GuideBuilder. A menu item leads to a short entry of two lines, each line leads to a
 * long entry, and the two long entries name each other in see-also blocks. russian_guide turns the
 * recipe into bytes through build_guide.
 */
#include "russian_guide.h"

namespace brevix::build {

// Lowercase is mapped in two ranges because code page 866 jumps from п to р: 'п' gives 0xA0 + 15 =
// 0xAF, and 'р' gives 0xE0. Any other code unit is narrowed to char.
std::string cp866(std::u16string_view text) {
  std::string s;
  for (const char16_t c : text) {
    if (c >= u'А' && c <= u'П') {
      s += static_cast<char>(0x80 + (c - u'А'));
    } else if (c >= u'Р' && c <= u'Я') {
      s += static_cast<char>(0x90 + (c - u'Р'));
    } else if (c >= u'а' && c <= u'п') {
      s += static_cast<char>(0xA0 + (c - u'а'));
    } else if (c >= u'р' && c <= u'я') {
      s += static_cast<char>(0xE0 + (c - u'р'));
    } else if (c == u'Ё' || c == u'ё') {
      s += static_cast<char>(c == u'Ё' ? 0xF0 : 0xF1);
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

void make_russian_guide(GuideBuilder& g) {
  using namespace std::string_literals;
  // A 0xFF byte followed by a count n stands for n spaces in entry text, so run(7) pads a short
  // entry line like seven spaces.
  const auto run = [](int n) { return "\xFF"s + static_cast<char>(n); };
  g.header(cp866(u"Справочник по строкам"),
           {cp866(u"Пример справочника в кодовой странице 866,"),
            cp866(u"собран построителем Brevix."), "", "", cp866(u"Общественное достояние")});
  g.menu(cp866(u"Функции"), {{cp866(u"Строки"), g.at("strings")}});
  g.label("strings");
  g.short_entry({{cp866(u"ЛЕВ()") + run(7) + cp866(u"Первые символы"), g.at("left")},
                 {cp866(u"ПРАВ()") + run(6) + cp866(u"Последние символы"), g.at("right")}});
  g.label("left");
  // NUL ends each line, so "\0\0" leaves an empty line between the syntax and the description; the
  // framed example rows end with NUL too.
  g.long_entry(
      cp866(u"ЛЕВ(<текст>, <число>)") + "\0\0"s +
          cp866(u"Возвращает первые <число> символов <текста>.") + "\0\0"s +
          "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\0"s +
          "\xBA " + cp866(u"ЛЕВ(\"Привет\", 3)") + " \xBA\0"s + "\xBA" + run(4) + "\x10 " +
          cp866(u"\"При\"") + run(7) + "\xBA\0"s +
          "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\0"s,
      std::vector<SeeAlso>{{cp866(u"ПРАВ()"), g.at("right")}});
  g.label("right");
  g.long_entry(cp866(u"ПРАВ(<текст>, <число>)") + "\0\0"s +
                   cp866(u"Возвращает последние <число> символов <текста>.") + "\0"s,
               std::vector<SeeAlso>{{cp866(u"ЛЕВ()"), g.at("left")}});
}

Bytes russian_guide() {
  return build_guide(make_russian_guide);
}

}  // namespace brevix::build
