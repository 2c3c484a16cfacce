// The Atlo reader behind CAtloImage::Load, open to any byte source so that
// the fuzzer and the tests can feed it from memory or inject failures.
#pragma once

#include <atloconv/AtloImage.h>

#include <functional>
#include <memory>

#include "platform/SourcesAndSinks.h"

namespace formats {

// Opens the input; throws platform::FileError when it cannot.
using SourceOpener = std::function<std::unique_ptr<platform::ReadSource>()>;

// Does all that CAtloImage::Load does, with `open` in place of opening the
// named file. Throws nothing but what the callback throws.
bool LoadAtlo(CAtloImage& image, const SourceOpener& open, ProgressProc progress);

}  // namespace formats
