// The BMP writer behind CAtloImage::SaveBmp, open to any sink so that tests
// can inject failures.
#pragma once

#include <atloconv/AtloImage.h>

namespace atlo::formats {

// The largest W * H * FH whose file size still fits the 32-bit size fields.
inline constexpr std::uint64_t kMaxBmpCellLines = 1073741794;

// Does all that CAtloImage::SaveBmp does, writing to `sink`.
bool SaveBmp(CAtloImage& image, WriteSink& sink, ProgressProc progress) noexcept;

}  // namespace atlo::formats
