// Renders scan lines into the caller's pixels through the BMP's own kernels:
// each text row is laid out once (the row layout's look-up and transpose
// kernels) and each scan line drawn by the scan-line kernel as the BMP draws
// it, two 4-bit pixels a byte, then spread into the caller's format: split
// into colour indexes, or through a table of the palette into RGBA.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "formats/BmpWriter.h"
#include "formats/ScanLines.h"

namespace atlo::formats {

namespace {

// A drawn byte as the eight RGBA bytes of its two pixels in `palette`.
using RgbaPairs = std::array<std::array<std::uint8_t, 8>, 256>;
void MakeRgbaPairs(const std::array<std::uint32_t, 16>& palette, RgbaPairs& pairs) {
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned half = 0; half < 2; ++half) {
      const std::uint32_t colour = palette[half == 0 ? b >> 4 : b & 15];  // 0x00BBGGRR
      std::uint8_t* rgba = pairs[b].data() + std::size_t{4} * half;
      rgba[0] = static_cast<std::uint8_t>(colour);
      rgba[1] = static_cast<std::uint8_t>(colour >> 8);
      rgba[2] = static_cast<std::uint8_t>(colour >> 16);
      rgba[3] = 255;
    }
  }
}

// What one render needs besides the image: the row laid out, the drawn
// scan line and the spreading table.
struct PixelScratch {
  std::unique_ptr<ScanLines> lines;
  std::unique_ptr<std::uint8_t[]> drawn;
  std::unique_ptr<RgbaPairs> rgba;
};

// Spreads a scan line drawn as the BMP draws it into colour indexes, plain
// arithmetic that the compiler turns into vector unpacking.
void SpreadIndexes(const std::uint8_t* drawn, std::size_t bytes, std::uint8_t* out) {
  for (std::size_t i = 0; i < bytes; ++i) {
    const std::uint8_t b = drawn[i];
    out[2 * i] = static_cast<std::uint8_t>(b >> 4);
    out[2 * i + 1] = static_cast<std::uint8_t>(b & 15);
  }
}

// Spreads a scan line drawn as the BMP draws it into RGBA.
void SpreadRgba(const std::uint8_t* drawn, std::size_t bytes, const RgbaPairs& rgba, std::uint8_t* out) {
  for (std::size_t i = 0; i < bytes; ++i) std::memcpy(out + 8 * i, rgba[drawn[i]].data(), 8);
}

}  // namespace

}  // namespace atlo::formats

namespace atlo {

unsigned RenderPixels(const CAtloImage& image, PixelFormat format, std::int32_t first, std::int32_t count,
                      std::uint8_t* out, std::size_t stride) noexcept {
  using namespace formats;
  if (image.m_nWidth <= 0) return IDS_ERR_NO_IMAGE;
  if (!Consistent(image)) return IDS_ERR_IMAGE_INCONSISTENT;
  const std::int64_t lines = std::int64_t{image.m_nHeight} * image.m_nFontHeight;
  const auto width = static_cast<std::size_t>(image.m_nWidth);
  const std::size_t pixel_bytes = format == PixelFormat::kIndex8 ? 1 : 4;
  if (format != PixelFormat::kIndex8 && format != PixelFormat::kRgba8) return IDS_ERR_ARGUMENT;
  if (first < 0 || count < 0 || first + std::int64_t{count} > lines) return IDS_ERR_ARGUMENT;
  if (count == 0) return IDS_OK;
  if (out == nullptr || stride < 8 * width * pixel_bytes) return IDS_ERR_ARGUMENT;

  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  const std::size_t drawn_bytes = bmp_layout::kBytesPerCellLine * width;
  PixelScratch scratch;
  try {
    scratch.lines = std::make_unique<ScanLines>(image);
    scratch.drawn = std::make_unique_for_overwrite<std::uint8_t[]>(drawn_bytes);
    if (format == PixelFormat::kRgba8) {
      scratch.rgba = std::make_unique<RgbaPairs>();
      MakeRgbaPairs(image.m_Palette, *scratch.rgba);
    }
  } catch (const std::bad_alloc&) {
    return IDS_ERR_SAVE_OUT_OF_MEMORY;
  }

  const auto end = static_cast<std::size_t>(first) + static_cast<std::size_t>(count);
  std::size_t line = static_cast<std::size_t>(first);
  while (line < end) {
    const std::size_t row = line / font_height;
    scratch.lines->LayOut(row);
    const std::size_t row_end = std::min(end, (row + 1) * font_height);
    for (; line < row_end; ++line) {
      const std::size_t s = line - row * font_height;
      std::uint8_t* to = out + (line - static_cast<std::size_t>(first)) * stride;
      scratch.lines->Draw(s, scratch.drawn.get());
      if (format == PixelFormat::kIndex8) {
        SpreadIndexes(scratch.drawn.get(), drawn_bytes, to);
      } else {
        SpreadRgba(scratch.drawn.get(), drawn_bytes, *scratch.rgba, to);
      }
    }
  }
  return IDS_OK;
}

}  // namespace atlo
