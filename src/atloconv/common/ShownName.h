// File names as a terminal is shown them: a name from an unpacked archive
// may hold an escape sequence or a carriage return, which must not retitle
// the window, clear the screen or rewrite the line above.
//
// The control characters of a name (the bytes 0x00-0x1F and 0x7F, the UTF-8
// forms of U+0080-U+009F, and the bytes 0x80-0x9F that are not part of a
// UTF-8 sequence) are shown escaped: "\t", "\n", "\r" and "\e" for those four,
// "\xHH" (two lower-case hex digits per byte) for the others. Every other
// byte is shown unchanged, backslashes included. Allocates nothing.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace atloconv::common {

// Where shown text goes: `size` bytes at `data`.
using TextOut = void (*)(const char* data, std::size_t size);

// No limit for WriteShownName.
inline constexpr std::size_t kWholeName = static_cast<std::size_t>(-1);

// The bytes of the shown form of the name made of `parts` (in order, which
// must not split a UTF-8 character).
std::size_t ShownSize(std::span<const std::string_view> parts);

// Writes the shown form of the name made of `parts` to `out`. When it is
// longer than `room` bytes it gives way in its middle, where "..." stands for
// what is left out, as the library shortens names in its texts: the cuts fall
// between whole escapes and UTF-8 characters.
void WriteShownName(std::span<const std::string_view> parts, std::size_t room, TextOut out);

// Writes a text that may hold control characters (a status that names a
// file), escaped as names are.
inline void WriteShownText(std::string_view text, TextOut out) {
  WriteShownName(std::span<const std::string_view>(&text, 1), kWholeName, out);
}

}  // namespace atloconv::common
