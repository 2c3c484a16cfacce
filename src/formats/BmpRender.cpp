#include "formats/BmpRender.h"

#include <array>
#include <bit>

namespace atlo::formats {

namespace {

constexpr std::uint32_t MaskOf(unsigned glyph_byte) {
  std::array<std::uint8_t, 4> bytes{};
  for (unsigned k = 0; k < 4; ++k) {
    const unsigned high = (glyph_byte >> (7 - 2 * k)) & 1u;
    const unsigned low = (glyph_byte >> (6 - 2 * k)) & 1u;
    bytes[k] = static_cast<std::uint8_t>((high ? 0xF0u : 0u) | (low ? 0x0Fu : 0u));
  }
  return std::bit_cast<std::uint32_t>(bytes);
}

constexpr std::array<std::uint32_t, 256> MakeMasks() {
  std::array<std::uint32_t, 256> masks{};
  for (unsigned g = 0; g < 256; ++g) masks[g] = MaskOf(g);
  return masks;
}

// Colour index `index` (0..15) in all eight nibbles; symmetric in byte order.
constexpr std::uint32_t Repeat(unsigned index) { return index * 0x11111111u; }

}  // namespace

// Built at compile time (constinit): nothing runs, so nothing can throw.
constinit const std::array<std::uint32_t, 256> kGlyphMasks = MakeMasks();  // NOLINT(cert-err58-cpp)

CellPaint PrepareCell(const CAtloImage& image, TextCell cell) noexcept {
  unsigned glyph = cell.m_Char;
  unsigned attr = cell.m_Attr;
  if (image.m_b512Chars && (attr & 0x08u) != 0) {
    glyph += 256;
    attr &= 0xF7u;
  }
  if (image.m_bBlink) attr &= 0x7Fu;
  const unsigned foreground = attr & 0x0Fu;
  const unsigned background = (attr >> 4) & 0x0Fu;
  const auto height = static_cast<std::size_t>(image.m_nFontHeight);
  return CellPaint{image.m_pFont.get() + glyph * height, Repeat(background), Repeat(foreground ^ background)};
}

AttributeTable MakeAttributeTable(const CAtloImage& image) noexcept {
  AttributeTable table{};
  for (unsigned attr = 0; attr < 256; ++attr) {
    const CellPaint paint = PrepareCell(image, TextCell{0, static_cast<std::uint8_t>(attr)});
    table.background[attr] = paint.background;
    table.difference[attr] = paint.difference;
    table.glyph_offset[attr] = static_cast<std::uint32_t>(paint.glyph - image.m_pFont.get());  // glyph 0's bank
  }
  return table;
}

namespace {

// One cell's entry in the layout: its colour patterns, and where its glyph
// starts in the font.
inline void LookUpCell(const AttributeTable& table, TextCell cell, std::uint32_t font_height, std::uint32_t& offset,
                       std::uint32_t& background, std::uint32_t& difference) noexcept {
  background = table.background[cell.m_Attr];
  difference = table.difference[cell.m_Attr];
  offset = table.glyph_offset[cell.m_Attr] + std::uint32_t{cell.m_Char} * font_height;
}

// Copies the glyph at `glyph` down column `x` of the scan-line layout.
inline void CopyGlyph(const std::uint8_t* glyph, std::size_t font_height, std::uint8_t* glyphs, std::size_t width,
                      std::size_t x) noexcept {
  for (std::size_t s = 0; s < font_height; ++s) glyphs[s * width + x] = glyph[s];
}

}  // namespace

void LookUpCellsScalar(const AttributeTable& table, const TextCell* cells, std::uint32_t font_height,
                       std::uint32_t* offsets, std::uint32_t* background, std::uint32_t* difference) noexcept {
  for (std::size_t i = 0; i < 16; ++i)
    LookUpCell(table, cells[i], font_height, offsets[i], background[i], difference[i]);
}

void LayOutRow(const CAtloImage& image, const AttributeTable& table, const TextCell* row, std::size_t width,
               std::uint8_t* glyphs, std::uint32_t* background, std::uint32_t* difference) noexcept {
  const auto font_height = static_cast<std::uint32_t>(image.m_nFontHeight);
  const std::uint8_t* font = image.m_pFont.get();
  const CellLookupKernel look_up = BestLookup();
  // Sixteen cells at a time, so that 16-line glyphs can be turned into scan
  // lines as one block; the last few cells go one by one.
  std::uint32_t offsets[16];
  std::size_t x0 = 0;
  for (; x0 + 16 <= width; x0 += 16) {
    look_up(table, row + x0, font_height, offsets, background + x0, difference + x0);
    if (font_height == 16) {
      TransposeGlyphs16(font, offsets, glyphs + x0, width);
    } else {
      for (std::size_t i = 0; i < 16; ++i) CopyGlyph(font + offsets[i], font_height, glyphs, width, x0 + i);
    }
  }
  for (std::size_t x = x0; x < width; ++x) {
    LookUpCell(table, row[x], font_height, offsets[0], background[x], difference[x]);
    CopyGlyph(font + offsets[0], font_height, glyphs, width, x);
  }
}

}  // namespace atlo::formats
