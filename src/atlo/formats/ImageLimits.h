// The sizes a picture can have: what the Atlo header can hold and what a
// BMP can count. The reader and the writer both check against these.
#pragma once

#include <cstdint>

#include "formats/BmpLayout.h"

namespace atlo::formats {

// Width and height in cells: 16-bit header fields.
inline constexpr std::int32_t kMaxCells = 65535;
// Scan lines of a glyph.
inline constexpr std::int32_t kMaxFontHeight = 32;
// Glyphs of a font: 256, or 512 with FLAG_512_CHARS.
inline constexpr std::int32_t GlyphCount(bool chars512) { return chars512 ? 512 : 256; }

// The largest W * H * FH (cell lines) a BMP can hold: the file-size field is
// 32 bits and holds the header bytes plus the pixel bytes; the pixel-size
// field, smaller, fits whenever it does.
inline constexpr std::uint64_t kMaxBmpCellLines =
    (UINT32_MAX - bmp_layout::kPixelOffset) / bmp_layout::kBytesPerCellLine;

// The bytes of the BMP of a picture of `width` x `height` cells with glyphs
// `font_height` scan lines high, counted in 64 bits (so also for a picture
// no BMP can hold); the values are at most the header's.
constexpr std::uint64_t BmpBytes(std::int32_t width, std::int32_t height, std::int32_t font_height) {
  return bmp_layout::kPixelOffset + std::uint64_t{bmp_layout::kBytesPerCellLine} * std::uint64_t(width) *
                                        std::uint64_t(height) * std::uint64_t(font_height);
}

// True when such a picture fits a BMP. Exact for the values a file can hold
// (at most kMaxCells and kMaxFontHeight); a negative value counts as too
// large.
constexpr bool FitsBmp(std::int32_t width, std::int32_t height, std::int32_t font_height) {
  return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(font_height) <= kMaxBmpCellLines;
}

}  // namespace atlo::formats
