// Records progress reports as short tokens, for comparing whole sequences.
#pragma once

#include <atloconv/AtloImage.h>

#include <string>

namespace testing_support {

// Each report becomes one token: "PT<percent>:<text>" for a text report with
// a percent, "T:<text>" for one without, "P<percent>", "C<current>/<total>",
// "D"; unusual combinations list every bit.
std::string Token(std::uint32_t kinds, std::int32_t percent, const char* text, std::int32_t current,
                  std::int32_t total);

// The tokens recorded since the last Clear, joined by blanks.
std::string Recorded();
void ClearRecorded();

// A ProgressProc that records every report.
void RecordProgress(atlo::CAtloImage* image, std::uint32_t kinds, std::int32_t percent, const char* text,
                    std::int32_t current, std::int32_t total);

}  // namespace testing_support
