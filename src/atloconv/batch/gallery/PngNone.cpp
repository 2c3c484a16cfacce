// The build without libspng: no PNGs, so no gallery.
#include <stdexcept>

#include "batch/gallery/Png.h"

namespace atloconv::batch::gallery {

bool HavePng() noexcept { return false; }

std::vector<std::uint8_t> EncodeRgbPng(const std::uint8_t*, std::uint32_t, std::uint32_t) {
  throw std::runtime_error("this build has no PNG support");
}

}  // namespace atloconv::batch::gallery
