#include "common/ShownName.h"

#include <cstring>

#include "text/NameCut.h"

namespace atloconv::common {

namespace {

// One step of a name: a control character with its escape, or bytes shown
// as they are (a whole UTF-8 character, or one byte of anything else).
struct Unit {
  std::size_t size = 0;  // bytes of the name
  char escape[8]{};      // what is shown instead, when escape_size != 0
  std::size_t escape_size = 0;

  std::size_t shown_size() const { return escape_size != 0 ? escape_size : size; }
};

bool InRange(unsigned c, unsigned low, unsigned high) { return c >= low && c <= high; }

// The length of the well-formed UTF-8 character at the start of `text`, or 0
// when none starts there (a stray continuation byte, an overlong form, a
// surrogate, a character cut short).
std::size_t CharacterLength(std::string_view text) {
  const auto at = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned lead = at(0);
  if (InRange(lead, 0xC2, 0xDF)) return InRange(at(1), 0x80, 0xBF) ? 2 : 0;
  if (InRange(lead, 0xE0, 0xEF)) {
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    return InRange(at(1), low, high) && InRange(at(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (InRange(lead, 0xF0, 0xF4)) {
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    return InRange(at(1), low, high) && InRange(at(2), 0x80, 0xBF) && InRange(at(3), 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

void AppendHex(Unit& unit, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  char* p = unit.escape + unit.escape_size;
  p[0] = '\\';
  p[1] = 'x';
  p[2] = kHex[byte >> 4];
  p[3] = kHex[byte & 0x0F];
  unit.escape_size += 4;
}

// The letter of the escape of a control byte that has one, or '\0'.
char LetterOf(unsigned char byte) {
  switch (byte) {
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case 0x1B:
      return 'e';
    default:
      return '\0';
  }
}

// The unit at the start of `text`, which is not empty.
Unit NextUnit(std::string_view text) {
  Unit unit;
  const auto byte = static_cast<unsigned char>(text[0]);
  if (byte < 0x20 || byte == 0x7F) {
    unit.size = 1;
    const char letter = LetterOf(byte);
    if (letter != '\0') {
      unit.escape[0] = '\\';
      unit.escape[1] = letter;
      unit.escape_size = 2;
    } else {
      AppendHex(unit, byte);
    }
    return unit;
  }
  if (byte < 0x80) {
    unit.size = 1;
    return unit;
  }
  const std::size_t length = CharacterLength(text);
  if (length == 0) {
    unit.size = 1;
    if (byte <= 0x9F) AppendHex(unit, byte);  // a lone C1 byte
    return unit;
  }
  unit.size = length;
  if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) <= 0x9F) {  // U+0080-U+009F
    AppendHex(unit, byte);
    AppendHex(unit, static_cast<unsigned char>(text[1]));
  }
  return unit;
}

// Calls `visit(unit, bytes)` for every unit of `parts` in order.
template <typename Visit>
void ForEachUnit(std::span<const std::string_view> parts, Visit visit) {
  for (std::string_view part : parts) {
    while (!part.empty()) {
      const Unit unit = NextUnit(part);
      visit(unit, part.data());
      part.remove_prefix(unit.size);
    }
  }
}

// Gathers shown bytes so that `out` sees a few large writes, not one per
// character.
class Gathered {
 public:
  explicit Gathered(TextOut out) : out_(out) {}
  Gathered(const Gathered&) = delete;
  Gathered& operator=(const Gathered&) = delete;
  ~Gathered() { Flush(); }

  void Put(const char* data, std::size_t size) {
    if (size > sizeof buffer_ - size_) Flush();
    std::memcpy(buffer_ + size_, data, size);  // a unit is at most 8 bytes
    size_ += size;
  }
  void Put(const Unit& unit, const char* bytes) {
    if (unit.escape_size != 0) {
      Put(unit.escape, unit.escape_size);
    } else {
      Put(bytes, unit.size);
    }
  }

 private:
  void Flush() {
    if (size_ != 0) out_(buffer_, size_);
    size_ = 0;
  }

  TextOut out_;
  char buffer_[256];
  std::size_t size_ = 0;
};

constexpr std::string_view kEllipsis = atlo::text::kEllipsis;

}  // namespace

std::size_t ShownSize(std::span<const std::string_view> parts) {
  std::size_t size = 0;
  ForEachUnit(parts, [&](const Unit& unit, const char*) { size += unit.shown_size(); });
  return size;
}

void WriteShownName(std::span<const std::string_view> parts, std::size_t room, TextOut out) {
  Gathered shown(out);
  const std::size_t total = room == kWholeName ? 0 : ShownSize(parts);
  if (room == kWholeName || total <= room) {
    ForEachUnit(parts, [&](const Unit& unit, const char* bytes) { shown.Put(unit, bytes); });
    return;
  }
  if (room <= kEllipsis.size()) {
    shown.Put(kEllipsis.data(), room);
    return;
  }
  // The halves as the library takes them.
  const atlo::text::NameCut cut = atlo::text::CutName(total, room);
  const std::size_t head = cut.head;
  const std::size_t tail_start = cut.tail_start;
  std::size_t at = 0;  // shown bytes before the unit
  bool in_tail = false;
  ForEachUnit(parts, [&](const Unit& unit, const char* bytes) {
    if (at >= tail_start) {
      if (!in_tail) shown.Put(kEllipsis.data(), kEllipsis.size());
      in_tail = true;
      shown.Put(unit, bytes);
    } else if (at + unit.shown_size() <= head && !in_tail) {
      shown.Put(unit, bytes);
    }
    at += unit.shown_size();
  });
  if (!in_tail) shown.Put(kEllipsis.data(), kEllipsis.size());
}

}  // namespace atloconv::common
