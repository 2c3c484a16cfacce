// The first line the program prints, whose version part follows the
// program's version (ATLOCONV_PROGRAM_VERSION_, set by the build apart from
// the library's): "V", the major number, a dot and the minor number in two
// digits, as the program has always shown it.
#pragma once

#include <cstddef>
#include <string_view>

namespace atloconv::common {

struct TitleText {
  char text[48]{};
};

constexpr TitleText MakeTitle(int major, int minor) {
  TitleText title;
  std::size_t n = 0;
  for (const char c : std::string_view("Atlo to BMP converter V")) title.text[n++] = c;
  char digits[12]{};
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + major % 10);
    major /= 10;
  } while (major != 0);
  while (count != 0) title.text[n++] = digits[--count];
  title.text[n++] = '.';
  title.text[n++] = static_cast<char>('0' + minor / 10);
  title.text[n++] = static_cast<char>('0' + minor % 10);
  return title;
}

static_assert(ATLOCONV_PROGRAM_VERSION_MAJOR >= 0 && ATLOCONV_PROGRAM_VERSION_MAJOR < 1000000,
              "the title has room for six digits of major version");
static_assert(ATLOCONV_PROGRAM_VERSION_MINOR >= 0 && ATLOCONV_PROGRAM_VERSION_MINOR < 100,
              "the title shows two digits of minor version");
static_assert(std::string_view(MakeTitle(1, 0).text) == "Atlo to BMP converter V1.00",
              "version 1.0 keeps the title as it has always been");

inline constexpr TitleText kTitle = MakeTitle(ATLOCONV_PROGRAM_VERSION_MAJOR, ATLOCONV_PROGRAM_VERSION_MINOR);

}  // namespace atloconv::common
