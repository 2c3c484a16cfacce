// The build without libspng: no PNGs, so no gallery.
#include <stdexcept>

#include "batch/gallery/Png.h"

namespace atloconv::batch::gallery {

namespace {

[[noreturn]] void NoPng() { throw std::runtime_error("this build has no PNG support"); }

}  // namespace

bool HavePng() noexcept { return false; }

std::vector<std::uint8_t> EncodeRgbPng(const std::uint8_t*, std::uint32_t, std::uint32_t) { NoPng(); }

std::vector<std::uint8_t> EncodeIndexedPng(const std::uint8_t*, const std::uint8_t*, unsigned, std::uint32_t,
                                           std::uint32_t) {
  NoPng();
}

}  // namespace atloconv::batch::gallery
