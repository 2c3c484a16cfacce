// The tests' reference renderer: a picture drawn pixel by pixel, the slow and
// obvious way, straight from the rules of the format. The library's kernels,
// row layouts and BMPs are all checked against it.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

// The colour index (0 to 15) of pixel `px` (0 = leftmost) of scan line
// `line` (0 = top of the glyph) of `cell`, drawn with the font and the
// switches of `image`.
inline unsigned ReferencePixel(const atlo::CAtloImage& image, atlo::TextCell cell, std::size_t line, std::size_t px) {
  std::size_t glyph = cell.m_Char;
  unsigned attr = cell.m_Attr;
  if (image.m_b512Chars && (attr & 8) != 0) glyph += 256, attr &= ~8u;
  if (image.m_bBlink) attr &= 0x7F;
  const auto height = static_cast<std::size_t>(image.m_nFontHeight);
  const bool set = ((image.m_pFont.get()[glyph * height + line] >> (7 - px)) & 1) != 0;
  return set ? attr & 15 : attr >> 4 & 15;
}

// The 4 * width bytes of scan line `line` of a text row of `width` cells,
// two pixels to a byte, the left one in the high nibble.
inline std::vector<std::uint8_t> ReferenceScanLine(const atlo::CAtloImage& image, const atlo::TextCell* row,
                                                   std::size_t width, std::size_t line) {
  std::vector<std::uint8_t> bytes(4 * width);
  for (std::size_t px = 0; px < 8 * width; ++px) {
    const unsigned colour = ReferencePixel(image, row[px / 8], line, px % 8);
    bytes[px / 2] = static_cast<std::uint8_t>(bytes[px / 2] | (px % 2 != 0 ? colour : colour << 4));
  }
  return bytes;
}

// The whole BMP file of `image`: headers, colour table, then the scan lines
// from the bottom of the picture up.
inline std::vector<std::uint8_t> ReferenceBmp(const atlo::CAtloImage& image) {
  const auto w = static_cast<std::size_t>(image.m_nWidth);
  const auto h = static_cast<std::size_t>(image.m_nHeight);
  const auto fh = static_cast<std::size_t>(image.m_nFontHeight);
  const auto pixel_bytes = static_cast<std::uint32_t>(4 * w * h * fh);
  std::vector<std::uint8_t> bmp(118);
  auto put = [&](std::size_t at, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) bmp[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  bmp[0] = 'B', bmp[1] = 'M';
  put(2, 118 + pixel_bytes, 4), put(10, 118, 4), put(14, 40, 4), put(18, static_cast<std::uint32_t>(8 * w), 4);
  put(22, static_cast<std::uint32_t>(h * fh), 4), put(26, 1, 2), put(28, 4, 2), put(34, pixel_bytes, 4);
  put(38, 2835, 4), put(42, 2835, 4), put(46, 16, 4), put(50, 16, 4);
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint32_t c = image.m_Palette[i];
    put(54 + 4 * i, (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16, 4);
  }
  for (std::size_t y = h * fh; y-- > 0;) {  // y counts scan lines from the top
    const std::vector<std::uint8_t> line = ReferenceScanLine(image, image.m_Rows[y / fh].get(), w, y % fh);
    bmp.insert(bmp.end(), line.begin(), line.end());
  }
  return bmp;
}

}  // namespace testing_support
