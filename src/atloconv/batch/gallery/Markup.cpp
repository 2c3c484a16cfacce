/*
 * Turns the bytes of a name into HTML text or into a URL path segment, appending to the caller's
 * string. The text form steps by whole UTF-8 characters and replaces what it cannot show; the link
 * form works byte by byte without decoding, so a byte that shows as U+FFFD still reaches the link
 * intact.
 */
#include "batch/gallery/Markup.h"

#include <cstdint>

#include "batch/Utf8.h"

namespace atloconv::batch::gallery {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// U+2400 + c (U+2421 for DEL) in UTF-8: E2 90 80+c.
void AppendControlPicture(std::string& out, std::uint8_t c) {
  // DEL needs its own offset, since 0x80 + 0x7F would give 0xFF, which no UTF-8 holds. A tab (9)
  // ends in 0x89, DEL in 0xA1.
  const unsigned offset = c == 0x7F ? 0x21 : c;
  out += '\xE2';
  out += '\x90';
  out += static_cast<char>(0x80 + offset);
}

// U+0080 to U+009F are C2 80 to C2 9F in UTF-8; C2 A0, the no-break space, is the first to pass.
bool IsC1Control(std::string_view character) {
  return character.size() == 2 && static_cast<std::uint8_t>(character[0]) == 0xC2 &&
         static_cast<std::uint8_t>(character[1]) < 0xA0;
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view text) {
  while (!text.empty()) {
    const auto c = static_cast<std::uint8_t>(text.front());
    const std::size_t length = Utf8Length(text);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          AppendControlPicture(out, c);
        } else if (length == 0 || IsC1Control(text.substr(0, length))) {
          out += kReplacement;
        } else {
          out.append(text.substr(0, length));
        }
    }
    // An invalid byte has length 0 and must still be consumed, or the loop would never end.
    text.remove_prefix(length == 0 ? 1 : length);
  }
}

void AppendUrlSegment(std::string& out, std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : segment) {
    const auto c = static_cast<std::uint8_t>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      // A space becomes %20, and the two bytes C3 A9 become %C3%A9.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

}  // namespace atloconv::batch::gallery
