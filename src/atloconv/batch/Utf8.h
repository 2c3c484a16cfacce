// The one rule of UTF-8 that the batch's texts (the report's JSON, the
// gallery's pages) share, for names that may be any bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace atloconv::batch {

// The length of the valid UTF-8 character at the start of `text`, or 0 (an
// overlong form, a surrogate, beyond U+10FFFF, cut short, a stray byte, or
// `text` empty).
std::size_t Utf8Length(std::string_view text) noexcept;

}  // namespace atloconv::batch
