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

}  // namespace atloconv::batch
