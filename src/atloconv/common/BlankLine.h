// The blanking of the progress line.
#pragma once

#include <cstddef>

namespace atloconv::common {

// "\r", 79 blanks, "\r": the bytes of "\r%-79.79s\r" with an empty string.
// Clears the line (79 columns, whatever the console's width) and returns to
// its start.
inline constexpr char kBlankLine[] =
    "\r                                                                               \r";
inline constexpr std::size_t kBlankLineSize = sizeof kBlankLine - 1;
static_assert(kBlankLineSize == 81);

}  // namespace atloconv::common
