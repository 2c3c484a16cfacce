// JSON string literals for the report.
#pragma once

#include <string>
#include <string_view>

namespace atloconv::batch {

// Appends `text` to `out` as a JSON string, quotes included: `"` and `\`
// escaped, control characters as \b \f \n \r \t or \u00XX, valid UTF-8 as
// it is, and every byte that is not part of a valid UTF-8 character (a file
// name is any bytes on POSIX) as U+FFFD, so that the line is valid JSON.
void AppendJsonString(std::string& out, std::string_view text);

// True when `text` is valid UTF-8 throughout.
bool IsUtf8(std::string_view text) noexcept;

// Appends `bytes` to `out` as a JSON string of two lower-case hex digits a
// byte, quotes included: the exact bytes of a name that is not UTF-8.
void AppendJsonHex(std::string& out, std::string_view bytes);

}  // namespace atloconv::batch
