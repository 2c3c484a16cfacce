#include <atloconv/AtloImage.h>

namespace atlo {

namespace {

constexpr std::size_t kMaxDescription = 1023;
constexpr char kEllipsis[] = "...";
constexpr std::size_t kEllipsisSize = sizeof kEllipsis - 1;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

// `name` cut in its middle to at most `room` bytes with "..." standing for
// what is left out; the cuts fall between UTF-8 characters.
std::string Shortened(const std::string& name, std::size_t room) {
  if (name.size() <= room) return name;
  if (room <= kEllipsisSize) return std::string(kEllipsis, room);
  const std::size_t keep = room - kEllipsisSize;
  std::size_t head = (keep + 1) / 2;
  while (head > 0 && IsContinuationByte(name[head])) --head;
  std::size_t tail = name.size() - (keep - (keep + 1) / 2);
  while (tail < name.size() && IsContinuationByte(name[tail])) ++tail;
  return name.substr(0, head) + kEllipsis + name.substr(tail);
}

}  // namespace

FileError::FileError(const char* op, const std::string& name, const std::string& reason) {
  const std::string head = std::string("Cannot ") + op + " \"";
  const std::string tail = "\": " + reason + ".";
  // A very long name gives way in its middle, so that the text keeps its
  // closing quote, its reason and its full stop.
  const std::size_t fixed = head.size() + tail.size();
  const std::size_t room = fixed < kMaxDescription ? kMaxDescription - fixed : 0;
  text_ = head + Shortened(name, room) + tail;
  if (text_.size() > kMaxDescription) text_.resize(kMaxDescription);
}

}  // namespace atlo
