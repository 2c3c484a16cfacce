// How a file failure's text fits its limit: the one rule for the library's
// texts and for the program's shown form of them. The text is
// `Cannot <op> "<name>": <reason>.` of at most kMaxStatusText bytes; a name
// too long for the room the rest leaves gives way in its middle, where "..."
// stands for what is left out, so that the text keeps its closing quote, its
// reason and its full stop.
#pragma once

#include <cstddef>
#include <string_view>

namespace atlo::text {

inline constexpr std::size_t kMaxStatusText = 1023;
inline constexpr std::string_view kEllipsis = "...";

// The bytes left for the name in a text whose other parts take `fixed`.
constexpr std::size_t NameRoom(std::size_t fixed) { return fixed < kMaxStatusText ? kMaxStatusText - fixed : 0; }

// Where a name of `size` bytes is cut to fit `room` (size > room > the
// ellipsis): it keeps its first `head` bytes and its bytes from `tail_start`
// on, "..." between them. The head gets the odd byte. A caller moves the cuts
// outwards onto its own boundaries (whole UTF-8 characters, whole escapes),
// the head's down and the tail's up, so the result never exceeds `room`.
struct NameCut {
  std::size_t head;
  std::size_t tail_start;
};

constexpr NameCut CutName(std::size_t size, std::size_t room) {
  const std::size_t keep = room - kEllipsis.size();
  const std::size_t head = (keep + 1) / 2;
  return {head, size - (keep - head)};
}

}  // namespace atlo::text
