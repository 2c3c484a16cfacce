// Whether a PNG already at an output name is a whole one of its picture, as
// the skip rule needs (see BmpCheck.h): a PNG's size is known only once it
// is encoded, so its header and its end stand for it.
#pragma once

#include <cstdint>
#include <string>

#include "batch/Header.h"

namespace atloconv::batch {

// True when `output` is a regular file (not a link) that begins as a PNG of
// `size`'s pixels in 4-bit palette colour, as the library writes one, and
// ends with the PNG's end chunk, so that a file cut short does not pass;
// `bytes` receives its size then. False when it is not, cannot be read, or
// `size` has no cells.
bool PngLooksWhole(const std::string& output, const PictureSize& size, std::uint64_t& bytes) noexcept;

}  // namespace atloconv::batch
