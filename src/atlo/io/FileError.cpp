/*
 * Builds the text of a file failure, shortening the name in its middle so that the operation and
 * the reason stay readable.
 */
#include <atloconv/AtloImage.h>

#include "text/NameCut.h"

namespace atlo {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// `name` cut in its middle to at most `room` bytes (text::CutName); the cuts
// fall between UTF-8 characters.
std::string Shortened(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  if (room <= text::kEllipsis.size()) return std::string(text::kEllipsis.substr(0, room));
  const text::NameCut cut = text::CutName(name.size(), room);
  // Both cuts move outwards, so the result can only get shorter than `room`: a head cut before the
  // third byte of a character steps back two bytes and drops that character whole.
  std::size_t head = cut.head;
  while (head > 0 && IsContinuationByte(name[head])) --head;
  std::size_t tail = cut.tail_start;
  while (tail < name.size() && IsContinuationByte(name[tail])) ++tail;
  return name.substr(0, head).append(text::kEllipsis).append(name, tail);
}

}  // namespace

FileError::FileError(const char* op, const std::string& name, const std::string& reason) {
  const std::string head = std::string("Cannot ") + op + " \"";
  const std::string tail = "\": " + reason + ".";
  text_ = head + Shortened(name, text::NameRoom(head.size() + tail.size())) + tail;
  // A long reason can exceed the limit whatever the name's room, so the whole text is cut last.
  if (text_.size() > text::kMaxStatusText) text_.resize(text::kMaxStatusText);
}

}  // namespace atlo
