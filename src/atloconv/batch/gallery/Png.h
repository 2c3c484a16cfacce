// PNG files of the gallery's thumbnails, encoded by libspng; a build without
// it has no PNG support, and the batch refuses --gallery there.
#pragma once

#include <cstdint>
#include <vector>

namespace atloconv::batch::gallery {

// Whether this build can write PNGs.
bool HavePng() noexcept;

// The PNG file of `height` rows of `width` pixels, three bytes each (red,
// green, blue), packed one row after another at `rgb`: 8-bit truecolour.
// Throws std::bad_alloc for memory, std::runtime_error with libspng's reason
// when it fails (always in a build without PNG support).
std::vector<std::uint8_t> EncodeRgbPng(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

// The same for pixels of one byte each, indexes into the `colours` (1 to
// 256) colours of `palette` (three bytes each): an 8-bit palette PNG.
std::vector<std::uint8_t> EncodeIndexedPng(const std::uint8_t* indexes, const std::uint8_t* palette, unsigned colours,
                                           std::uint32_t width, std::uint32_t height);

}  // namespace atloconv::batch::gallery
