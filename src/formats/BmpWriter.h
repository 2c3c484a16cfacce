// The BMP writer behind CAtloImage::SaveBmp, open to any sink so that tests
// can inject failures.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstdint>

namespace atlo::formats {

// The bytes before the pixels: file header (14), information header (40) and
// a colour table of 16 entries (64).
inline constexpr std::uint32_t kPixelOffset = 14 + 40 + 16 * 4;

// One cell line (a cell's 8 pixels of one scan line) at 4 bits per pixel. A
// scan line of W cells is 4 * W bytes, already a multiple of 4, so the rows
// carry no padding and the pixels are 4 * W * H * FH bytes.
inline constexpr std::uint32_t kBytesPerCellLine = 4;

// The largest W * H * FH (cell lines) a BMP can hold: the file-size field is
// 32 bits and holds kPixelOffset plus the pixel bytes; the pixel-size field,
// smaller, fits whenever it does.
inline constexpr std::uint64_t kMaxBmpCellLines = (UINT32_MAX - kPixelOffset) / kBytesPerCellLine;

// True when a picture of `width` x `height` cells with glyphs `font_height`
// scan lines high fits a BMP. Exact for the values a file can hold (at most
// 65,535 and 32); a negative value counts as too large.
constexpr bool FitsBmp(std::int32_t width, std::int32_t height, std::int32_t font_height) {
  return std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(font_height) <= kMaxBmpCellLines;
}

// Does all that CAtloImage::SaveBmp does, writing to `sink`.
bool SaveBmp(CAtloImage& image, WriteSink& sink, ProgressProc progress) noexcept;

}  // namespace atlo::formats
