// Whether a BMP already at an output name is a whole one of its picture, as
// the skip rule needs: a file cut short, one whose start an interrupted write
// left as zeros, or anything but a regular file is no BMP to keep.
#pragma once

#include <string>

#include "batch/Header.h"

namespace atloconv::batch {

// True when `output` is a regular file (not a link) of exactly `size`'s BMP
// size whose headers are the ones the BMP of `size` begins with. False when
// it is not, cannot be read, or `size` has no BMP.
bool BmpLooksWhole(const std::string& output, const PictureSize& size) noexcept;

}  // namespace atloconv::batch
