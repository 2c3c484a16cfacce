// The one-line progress display of loading and saving.
#pragma once

#include <atloconv/AtloImage.h>

namespace atloconv::common {

// Progress callbacks for Load and SaveBmp. Each remembers the stage text of
// the last report that carried one (its own, so a save never shows a stage
// left from the load) and redraws the line from it: a stage text alone, then
// the stage with " - current/total" (no "/total" when total is 0), and a
// blank line at the end. Percent values are not shown.
void LoadProgress(atlo::CAtloImage* image, std::uint32_t kinds, std::int32_t percent, const char* text,
                  std::int32_t current, std::int32_t total);
void SaveProgress(atlo::CAtloImage* image, std::uint32_t kinds, std::int32_t percent, const char* text,
                  std::int32_t current, std::int32_t total);

// Forgets both remembered stage texts, as at the start of the process. For
// tests, which must not depend on the order they run in.
void ResetProgressDisplays();

}  // namespace atloconv::common
