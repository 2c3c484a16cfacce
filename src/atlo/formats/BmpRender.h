// Renders character cells into 4-bit pixels, one scan line at a time.
//
// A glyph byte expands through a table into a 32-bit mask whose nibbles are
// 0xF where a pixel is set, in the byte order of the output; a cell's four
// output bytes are then bg ^ (mask & (fg ^ bg)) with the colour indexes
// repeated in every nibble. The colour patterns and the glyph address are
// worked out once per text row, not once per scan line: the row layout puts
// scan line s of every cell of the row side by side, so that a kernel draws
// a whole scan line from three flat arrays.
#pragma once

#include <atloconv/AtloImage.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace atlo::formats {

// The nibble mask of every glyph byte, leftmost pixel in the high nibble of
// the first byte in memory.
extern const std::array<std::uint32_t, 256> kGlyphMasks;

// What each of the 256 attributes draws with in one image: its colour
// patterns (background index in all eight nibbles, foreground ^ background
// in all eight) and the first glyph of its bank (0, or 256 for bit 3 of a
// 512-glyph font, where that bit then is no colour bit). The same rules as
// masks on the attribute byte: the foreground is attr & foreground_mask, the
// background (attr >> 4) & background_mask, and attr & bank_bit, when set,
// selects the second bank. Each mask is repeated over 16 bytes (the bank
// bit in the low byte of each 16-bit word, the high byte 0), so that a
// vector look-up loads it as it is instead of spreading a byte for every
// block of cells.
struct AttributeTable {
  std::array<std::uint32_t, 256> background;
  std::array<std::uint32_t, 256> difference;
  std::array<std::uint32_t, 256> bank;
  alignas(16) std::array<std::uint8_t, 16> foreground_mask;
  alignas(16) std::array<std::uint8_t, 16> background_mask;
  alignas(16) std::array<std::uint16_t, 8> bank_bit;
};

// The attribute table of `image`.
AttributeTable MakeAttributeTable(const CAtloImage& image) noexcept;

// Looks up 16 cells in `table`: cell i's colour patterns go to background[i]
// and difference[i], the offset of its glyph's slot in the font copy
// (glyph << slot_shift, slot_shift 4 or 5) to offsets[i].
using CellLookupKernel = void (*)(const AttributeTable& table, const TextCell* cells, std::uint32_t slot_shift,
                                  std::uint32_t* offsets, std::uint32_t* background, std::uint32_t* difference);

// Writes the 4 * count bytes of one scan line: cell x gets
// background[x] ^ (kGlyphMasks[glyphs[x]] & difference[x]). `out` may have
// any alignment and must not overlap the inputs.
using ScanLineKernel = void (*)(const std::uint8_t* glyphs, const std::uint32_t* background,
                                const std::uint32_t* difference, std::size_t count, std::uint8_t* out);

// Turns 16 glyphs into scan lines: byte s of the glyph at slots + offsets[i]
// goes to out[s * stride + i], for s < lines (at most 16). Reads 16 bytes at
// each slots + offsets[i], whatever `lines` is.
using TransposeKernel = void (*)(const std::uint8_t* slots, const std::uint32_t* offsets, std::size_t lines,
                                 std::uint8_t* out, std::size_t stride);

// The portable kernels, the references for the others and what every
// processor without the vector ones runs.
void RenderScalar(const std::uint8_t* glyphs, const std::uint32_t* background, const std::uint32_t* difference,
                  std::size_t count, std::uint8_t* out) noexcept;
void TransposeScalar(const std::uint8_t* slots, const std::uint32_t* offsets, std::size_t lines, std::uint8_t* out,
                     std::size_t stride) noexcept;
void LookUpCellsScalar(const AttributeTable& table, const TextCell* cells, std::uint32_t slot_shift,
                       std::uint32_t* offsets, std::uint32_t* background, std::uint32_t* difference) noexcept;

// A kernel with the name it is known by.
template <typename Kernel>
struct Named {
  const char* name;
  Kernel kernel;
};
using NamedKernel = Named<ScanLineKernel>;
using NamedTranspose = Named<TransposeKernel>;
using NamedLookup = Named<CellLookupKernel>;

// Every kernel of each family this processor can run, the portable one
// first (what the tests and the benchmarks compare).
std::vector<NamedKernel> AvailableKernels();
std::vector<NamedTranspose> AvailableTransposes();
std::vector<NamedLookup> AvailableLookups();

// The kernels a save uses: of each family the first in its order of
// preference that the processor runs, or the one the build forces
// (ATLO_FORCE_KERNEL) where the family has it and the processor runs it.
// Chosen once per process; allocates nothing.
struct ChosenKernels {
  NamedKernel render;
  NamedTranspose transpose;
  NamedLookup look_up;
};
const ChosenKernels& Chosen() noexcept;

// Lays out rows of one image for the kernels. The font is copied once into
// slots of 16 bytes (fonts up to 16 lines) or 32, zero-padded, so that the
// transposition always reads whole vectors inside the copy; a 16-cell block
// of a row is then a look-up of its cells and one or two transposes, and the
// last cells of a row that fill no block are an overlapping last block.
class RowLayout {
 public:
  // `image` must hold a font with every glyph a cell can select (256 or 512
  // glyphs of m_nFontHeight bytes, 1 to 32).
  explicit RowLayout(const CAtloImage& image, TransposeKernel transpose = Chosen().transpose.kernel,
                     CellLookupKernel look_up = Chosen().look_up.kernel) noexcept;

  // Lays out the `width` cells of `row`: `glyphs` receives scan line s of
  // cell x at glyphs[s * width + x] (font height x width bytes),
  // `background` and `difference` each cell's colour patterns.
  void LayOut(const TextCell* row, std::size_t width, std::uint8_t* glyphs, std::uint32_t* background,
              std::uint32_t* difference) const noexcept;

 private:
  static constexpr std::size_t kMaxSlot = 32;

  // Defined, and forced inline, in the one file that calls it (see there).
  inline void LayOutBlock(const TextCell* cells, std::uint8_t* glyphs, std::size_t stride, std::uint32_t* background,
                          std::uint32_t* difference) const noexcept;

  AttributeTable table_;
  TransposeKernel transpose_;
  CellLookupKernel look_up_;
  std::size_t font_height_;
  std::uint32_t slot_shift_;  // slot size 16 or 32, as a shift
  alignas(32) std::array<std::uint8_t, 512 * kMaxSlot> slots_;
};

}  // namespace atlo::formats
