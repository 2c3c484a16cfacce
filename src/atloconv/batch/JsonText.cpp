/*
 * Writes JSON string literals straight onto the end of the caller's string. Text is read from the
 * front, one ASCII byte or one whole UTF-8 character at a time, with Utf8Length deciding what
 * counts as a character.
 */
#include "batch/JsonText.h"

#include <cstdint>

#include "batch/Utf8.h"

namespace atloconv::batch {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  while (!text.empty()) {
    // Unsigned, since a plain char of 0x80 or more may be negative and would pass for a control
    // character below.
    const auto c = static_cast<std::uint8_t>(text.front());
    std::size_t used = 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      switch (c) {
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
      }
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const std::size_t length = Utf8Length(text); length != 0) {
      out.append(text.substr(0, length));
      used = length;
    } else {
      // Only this one byte is given up, so reading resumes at the next, which may start a valid
      // character.
      out += "\\ufffd";
    }
    text.remove_prefix(used);
  }
  out += '"';
}

bool IsUtf8(std::string_view text) noexcept {
  while (!text.empty()) {
    std::size_t used = 1;
    if (static_cast<std::uint8_t>(text.front()) >= 0x80) {
      used = Utf8Length(text);
      // Utf8Length gives 0 when no valid character starts here.
      if (used == 0) return false;
    }
    text.remove_prefix(used);
  }
  return true;
}

void AppendJsonHex(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
  }
  out += '"';
}

}  // namespace atloconv::batch
