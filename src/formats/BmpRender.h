// Renders character cells into 4-bit pixels, one scan line at a time.
//
// A glyph byte expands through a table into a 32-bit mask whose nibbles are
// 0xF where a pixel is set, in the byte order of the output; a cell's four
// output bytes are then bg ^ (mask & (fg ^ bg)) with the colour indexes
// repeated in every nibble. The colour patterns and the glyph address are
// worked out once per text row, not once per scan line.
#pragma once

#include <atloconv/AtloImage.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace atlo::formats {

// What one cell needs for each of its scan lines.
struct CellPaint {
  const std::uint8_t* glyph;  // scan line 0 of the cell's glyph
  std::uint32_t background;   // background index in all eight nibbles
  std::uint32_t difference;   // (foreground ^ background) in all nibbles
};

// The nibble mask of every glyph byte, leftmost pixel in the high nibble of
// the first byte in memory.
extern const std::array<std::uint32_t, 256> kGlyphMasks;

// The drawing of `cell` in `image`: the 512-glyph bank bit, then the blink
// bit, then the two colour indexes. `image` must hold a font with every glyph
// the cell can select.
CellPaint PrepareCell(const CAtloImage& image, TextCell cell) noexcept;

// Writes the 4 * count bytes of scan line `line` (0 = top of the glyph) of
// the prepared cells to `out`.
inline void RenderScanLine(const CellPaint* cells, std::size_t count, std::int32_t line, std::uint8_t* out) noexcept {
  for (std::size_t x = 0; x < count; ++x) {
    const CellPaint& c = cells[x];
    const std::uint32_t pixels = c.background ^ (kGlyphMasks[c.glyph[line]] & c.difference);
    std::memcpy(out + 4 * x, &pixels, 4);
  }
}

// What each of the 256 attributes draws with in one image: its colour
// patterns as CellPaint holds them, and the offset of its glyph bank in the
// font (0, or 256 glyphs on for bit 3 of a 512-glyph font). Worked out once
// per save, so that laying out a row is table look-ups.
struct AttributeTable {
  std::array<std::uint32_t, 256> background;
  std::array<std::uint32_t, 256> difference;
  std::array<std::uint32_t, 256> glyph_offset;
};

// The attribute table of `image`, by the same rules as PrepareCell.
AttributeTable MakeAttributeTable(const CAtloImage& image) noexcept;

// Lays out the `width` cells of `row` for the kernels: `glyphs` receives
// scan line s of cell x at glyphs[s * width + x] (font height x width bytes),
// `background` and `difference` each cell's colour patterns. `table` is the
// attribute table of `image`.
void LayOutRow(const CAtloImage& image, const AttributeTable& table, const TextCell* row, std::size_t width,
               std::uint8_t* glyphs, std::uint32_t* background, std::uint32_t* difference) noexcept;

// Looks up 16 cells in `table`: cell i's colour patterns go to
// background[i] and difference[i], the offset of its glyph in the font
// (bank offset + character x font height) to offsets[i].
using CellLookupKernel = void (*)(const AttributeTable& table, const TextCell* cells, std::uint32_t font_height,
                                  std::uint32_t* offsets, std::uint32_t* background, std::uint32_t* difference);

// The portable cell look-up, the reference for the others.
void LookUpCellsScalar(const AttributeTable& table, const TextCell* cells, std::uint32_t font_height,
                       std::uint32_t* offsets, std::uint32_t* background, std::uint32_t* difference) noexcept;

// Every cell look-up this processor can run, the scalar one first, and the
// fastest of them, chosen once.
struct NamedLookup {
  const char* name;
  CellLookupKernel kernel;
};
std::vector<NamedLookup> AvailableLookups();
CellLookupKernel BestLookup();

// Stores scan line s of the 16-line glyphs at font + offsets[0..15] at
// out + s * stride, one byte per glyph: a 16 x 16 transpose.
void TransposeGlyphs16(const std::uint8_t* font, const std::uint32_t* offsets, std::uint8_t* out,
                       std::size_t stride) noexcept;

// Writes the 4 * count bytes of one scan line: cell x gets
// background[x] ^ (kGlyphMasks[glyphs[x]] & difference[x]). `out` may have
// any alignment and must not overlap the inputs.
using ScanLineKernel = void (*)(const std::uint8_t* glyphs, const std::uint32_t* background,
                                const std::uint32_t* difference, std::size_t count, std::uint8_t* out);

// The portable kernel, the reference for the others.
void RenderScalar(const std::uint8_t* glyphs, const std::uint32_t* background, const std::uint32_t* difference,
                  std::size_t count, std::uint8_t* out) noexcept;

// A kernel with the name it is known by.
struct NamedKernel {
  const char* name;
  ScanLineKernel kernel;
};

// Every kernel this processor can run, the scalar one first.
std::vector<NamedKernel> AvailableKernels();

// The fastest kernel this processor can run, chosen once.
ScanLineKernel BestKernel();

}  // namespace atlo::formats
