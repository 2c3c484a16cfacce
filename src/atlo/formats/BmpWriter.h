// The BMP writer behind CAtloImage::SaveBmp, open to any sink so that tests
// can inject failures.
#pragma once

#include <atloconv/AtloImage.h>

#include "formats/ImageLimits.h"

namespace atlo::formats {

// Does all that atlo::SaveBmp does, writing to `sink`.
bool SaveBmp(CAtloImage& image, WriteSink& sink, const CallOptions& options) noexcept;

// True when the members agree with each other as the renderer needs: the
// reader never makes an image that fails this, but a caller may set the
// public members to anything.
bool Consistent(const CAtloImage& image) noexcept;

// The id of SaveBmp's refusal of `image` before it writes anything (no
// cells, too large, inconsistent), or IDS_OK when it would write it.
unsigned SaveRefusal(const CAtloImage& image) noexcept;

}  // namespace atlo::formats
