/*
 * Compares what the library loaded or drew with a second source: another load of the same input,
 * the size fields a BMP must have, or the pixels of the reference renderer. The BMP checks first
 * hold the saved bytes against the reference and then use those bytes as the expected output for
 * each combination of lookup, transpose and kernel. Dimensions are read from the image, so it must
 * not change between the save and its checks.
 */
#include "Checks.h"

#include <algorithm>
#include <cstddef>

#include "FuzzInput.h"
#include "ReferenceRender.h"
#include "formats/BmpRender.h"

namespace fuzzing {

namespace {

// Output buffers are filled with this before each call that writes them, so that bytes a layout or
// kernel leaves out do not still hold the right result of an earlier call.
constexpr std::uint8_t kPoison = 0xA5;

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// Scan line `s` of text row `row` in `bmp`, which holds the lines from the
// bottom of the picture up.
const std::uint8_t* ScanLine(const atlo::CAtloImage& image, const std::vector<std::uint8_t>& bmp, std::size_t row,
                             std::size_t s) {
  const auto width = static_cast<std::size_t>(image.m_nWidth);
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  const std::size_t from_bottom = (image.m_Rows.size() - 1 - row) * font_height + (font_height - 1 - s);
  return bmp.data() + 118 + 4 * width * from_bottom;
}

// The scan lines in `bmp` of `count` text rows from `first` on are what
// every row layout with every kernel draws of them.
void CheckRows(const atlo::CAtloImage& image, const std::vector<std::uint8_t>& bmp, std::size_t first,
               std::size_t count) {
  namespace formats = atlo::formats;
  const auto width = static_cast<std::size_t>(image.m_nWidth);
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  // `glyphs` holds one byte for each cell and scan line, all cells of a line together, so line s
  // starts at s * width. `background` and `difference` hold one 32-bit word a cell, as wide as the
  // cell's four BMP bytes on a line.
  std::vector<std::uint8_t> glyphs(width * font_height), line(4 * width);
  std::vector<std::uint32_t> background(width), difference(width);
  const auto kernels = formats::AvailableKernels();
  for (const auto& look_up : formats::AvailableLookups()) {
    for (const auto& transpose : formats::AvailableTransposes()) {
      const formats::RowLayout layout(image, transpose.kernel, look_up.kernel);
      for (std::size_t r = first; r < first + count; ++r) {
        std::fill(glyphs.begin(), glyphs.end(), kPoison);
        std::fill(background.begin(), background.end(), kPoison * 0x01010101u);
        std::fill(difference.begin(), difference.end(), kPoison * 0x01010101u);
        // One layout serves all scan lines of the row: the kernels below get another part of
        // `glyphs` for each line but the same two colour arrays. A kernel that wrote to its inputs
        // would spoil the lines after it.
        layout.LayOut(image.m_Rows[r].get(), width, glyphs.data(), background.data(), difference.data());
        for (std::size_t s = 0; s < font_height; ++s) {
          const std::uint8_t* expected = ScanLine(image, bmp, r, s);
          for (const auto& k : kernels) {
            // Refilled for each kernel, not just for each line, since the kernels draw the same
            // bytes and one that wrote nothing would otherwise pass on the work of the one before.
            std::fill(line.begin(), line.end(), kPoison);
            k.kernel(glyphs.data() + s * width, background.data(), difference.data(), width, line.data());
            Check(std::equal(line.begin(), line.end(), expected));
          }
        }
      }
    }
  }
}

}  // namespace

void CheckSameLoad(const atlo::CAtloImage& a, const atlo::CAtloImage& b) {
  Check(a.m_strStatus == b.m_strStatus);
  Check(a.m_nWidth == b.m_nWidth && a.m_nHeight == b.m_nHeight && a.m_nFontHeight == b.m_nFontHeight);
  Check(a.m_bBlink == b.m_bBlink && a.m_b512Chars == b.m_b512Chars);
  Check(a.m_bDefaultFont == b.m_bDefaultFont && a.m_bDefaultPalette == b.m_bDefaultPalette);
  Check(a.m_Palette == b.m_Palette);
  // The sizes are compared first and && stops there if they differ, so std::equal, which gets no
  // end for the second font, does not read past it.
  Check(a.m_pFont.size() == b.m_pFont.size() &&
        std::equal(a.m_pFont.get(), a.m_pFont.get() + a.m_pFont.size(), b.m_pFont.get()));
  Check(a.m_Rows.size() == b.m_Rows.size());
  // Only the cells within the width are compared, by character and attribute. A picture too large
  // for a BMP keeps no rows whatever its height, and the loop then does nothing.
  const auto width = static_cast<std::size_t>(a.m_nWidth);
  for (std::size_t r = 0; r < a.m_Rows.size(); ++r) {
    const atlo::TextCell* x = a.m_Rows[r].get();
    const atlo::TextCell* y = b.m_Rows[r].get();
    Check(std::equal(x, x + width, y,
                     [](atlo::TextCell p, atlo::TextCell q) { return p.m_Char == q.m_Char && p.m_Attr == q.m_Attr; }));
  }
}

void CheckBmpSizes(const atlo::CAtloImage& image, const std::vector<std::uint8_t>& bmp) {
  // The arithmetic is done in 64 bits, so the expected sizes cannot wrap before they are compared
  // with the 32-bit fields. One cell of 16 lines gives 118 + 64 = 182 bytes, 8 pixels wide and 16
  // high.
  const auto w = static_cast<std::uint64_t>(image.m_nWidth);
  const auto lines = static_cast<std::uint64_t>(image.m_nHeight) * static_cast<std::uint64_t>(image.m_nFontHeight);
  Check(bmp.size() == 118 + 4 * w * lines);
  Check(Get32(bmp, 2) == bmp.size());
  Check(Get32(bmp, 18) == 8 * w);
  Check(Get32(bmp, 22) == lines);
  Check(Get32(bmp, 34) == 4 * w * lines);
}

void CheckAgainstReference(const atlo::CAtloImage& image, const std::vector<std::uint8_t>& bmp) {
  // This comes first because CheckRows takes `bmp` as the truth for the layouts and kernels.
  Check(bmp == testing_support::ReferenceBmp(image));
  CheckRows(image, bmp, 0, image.m_Rows.size());
}

void CheckRowAgainstReference(const atlo::CAtloImage& image, const std::vector<std::uint8_t>& bmp, std::size_t row) {
  const auto width = static_cast<std::size_t>(image.m_nWidth);
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  for (std::size_t s = 0; s < font_height; ++s) {
    // The same two steps as for a whole picture, limited to one row: the saved lines against the
    // reference, then the layouts and kernels against the saved lines.
    const std::vector<std::uint8_t> expected =
        testing_support::ReferenceScanLine(image, image.m_Rows[row].get(), width, s);
    Check(std::equal(expected.begin(), expected.end(), ScanLine(image, bmp, row, s)));
  }
  CheckRows(image, bmp, row, 1);
}

void CheckPixels(const atlo::CAtloImage& image, std::size_t first, std::size_t count) {
  // In pixels, eight to a cell. `first` and `count` are scan lines counted from the top of the
  // picture, unlike the order in the BMP, and may start or end inside a text row.
  const std::size_t width = 8 * static_cast<std::size_t>(image.m_nWidth);
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  std::vector<std::uint8_t> index(width * count), rgba(4 * width * count);
  const auto from = static_cast<std::int32_t>(first);
  const auto lines = static_cast<std::int32_t>(count);
  Check(RenderPixels(image, atlo::PixelFormat::kIndex8, from, lines, index.data(), width) == atlo::IDS_OK);
  Check(RenderPixels(image, atlo::PixelFormat::kRgba8, from, lines, rgba.data(), 4 * width) == atlo::IDS_OK);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t y = first + i;
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned colour =
          testing_support::ReferencePixel(image, image.m_Rows[y / font_height][x / 8], y % font_height, x % 8);
      Check(index[i * width + x] == colour);
      const std::uint32_t rgb = image.m_Palette[colour];
      const std::uint8_t* p = rgba.data() + 4 * (i * width + x);
      // Red is the lowest byte of a palette value and comes first in RGBA: 0x0055AA gives AA 55
      // 00, with alpha 255 added.
      Check(p[0] == (rgb & 0xFF) && p[1] == (rgb >> 8 & 0xFF) && p[2] == (rgb >> 16 & 0xFF) && p[3] == 255);
    }
  }
}

}  // namespace fuzzing
