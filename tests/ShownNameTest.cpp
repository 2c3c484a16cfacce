// File names as a terminal is shown them: which bytes are control characters
// and how a shown name gives way when it is too long.
#include <gtest/gtest.h>

#include <string>

#include "common/ShownName.h"

namespace {

using atloconv::common::kWholeName;

std::string g_shown;

void Collect(const char* data, std::size_t size) { g_shown.append(data, size); }

std::string Shown(std::initializer_list<std::string_view> parts, std::size_t room = atloconv::common::kWholeName) {
  g_shown.clear();
  const std::span<const std::string_view> list(parts.begin(), parts.size());
  atloconv::common::WriteShownName(list, room, Collect);
  if (room == atloconv::common::kWholeName) {
    EXPECT_EQ(atloconv::common::ShownSize(list), g_shown.size());
  }
  return g_shown;
}

TEST(ShownName, EscapesControlCharactersOnly) {
  struct Case {
    std::string_view name, shown;
  };
  const Case cases[] = {
      {"plain name.at", "plain name.at"},
      {"\t\n\r\x1b|\x01\x1f\x7f", "\\t\\n\\r\\e|\\x01\\x1f\\x7f"},
      {"back\\slash", "back\\slash"},
      {"\xc2\x85\xc2\x9f", "\\xc2\\x85\\xc2\\x9f"},                      // U+0085, U+009F
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},                          // U+00A0, U+00E9
      {"\xe2\x80\x9c\xf0\x9f\x8e\xa8", "\xe2\x80\x9c\xf0\x9f\x8e\xa8"},  // continuation bytes 0x80-0x9F
      {"\x80\x9f\xa0\xff", "\\x80\\x9f\xa0\xff"},                        // lone bytes
      {"\xe2\x80x", "\xe2\\x80x"},                                       // a character cut short
      {"\xc0\x80\xed\xa0\x80", "\xc0\\x80\xed\xa0\\x80"},                // overlong form, surrogate
      {"\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},                       // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(Shown({c.name}), c.shown) << c.name;
  // The parts of a name are one name.
  EXPECT_EQ(Shown({"a\x1b", ".BMP"}), "a\\e.BMP");
}

TEST(ShownName, GivesWayInItsMiddleBetweenWholeEscapes) {
  EXPECT_EQ(Shown({"\x1b\x1b\x1b\x1b\x1b"}, 10), "\\e\\e\\e\\e\\e");
  EXPECT_EQ(Shown({"\x1b\x1b\x1b\x1b\x1b"}, 9), "\\e...\\e");
  EXPECT_EQ(Shown({"abcdefghij"}, 7), "ab...ij");  // the head gets the odd byte
  EXPECT_EQ(Shown({"abcdefghij"}, 8), "abc...ij");
  EXPECT_EQ(Shown({"\xc3\xa9\xc3\xa9\xc3\xa9"}, 5), "...");  // no half characters
  EXPECT_EQ(Shown({"abcdef", ".BMP"}, 8), "abc...MP");
  EXPECT_EQ(Shown({"abcdef"}, 2), "..");
}

}  // namespace
