// The BMP writer behind CAtloImage::SaveBmp, open to any sink so that tests
// can inject failures.
#pragma once

#include <atloconv/AtloImage.h>

#include <functional>
#include <memory>

#include "platform/SourcesAndSinks.h"

namespace formats {

// Creates the output; throws platform::FileError when it cannot.
using SinkOpener = std::function<std::unique_ptr<platform::WriteSink>()>;

// The largest W * H * FH whose file size still fits the 32-bit size fields.
inline constexpr std::uint64_t kMaxBmpCellLines = 1073741794;

// Does all that CAtloImage::SaveBmp does, with `create` in place of creating
// the named file. Throws nothing but what the callback throws.
bool SaveBmp(CAtloImage& image, const SinkOpener& create, ProgressProc progress);

}  // namespace formats
