// The Atlo reader behind CAtloImage::Load, open to any byte source so that
// the fuzzer and the tests can feed it from memory or inject failures.
#pragma once

#include <atloconv/AtloImage.h>

namespace atlo::formats {

// Does all that CAtloImage::Load does, reading `source`.
bool LoadAtlo(CAtloImage& image, ReadSource& source, ProgressProc progress) noexcept;

}  // namespace atlo::formats
