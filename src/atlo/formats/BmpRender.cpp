#include "formats/BmpRender.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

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

constexpr std::size_t kBlock = 16;  // cells a transpose turns at once

// The hardened build's stack protector gives a block's layout a guarded
// frame of its own, and the compiler then no longer inlines it into the row's
// loop: every 16 cells would pay a call and a canary check on top of the two
// kernel calls. Forcing it in keeps the loop as lean as the unhardened one.
#if defined(__GNUC__) || defined(__clang__)
#define ATLO_FORCE_INLINE [[gnu::always_inline]]
#elif defined(_MSC_VER)
#define ATLO_FORCE_INLINE __forceinline
#else
#define ATLO_FORCE_INLINE
#endif

}  // namespace

// Built at compile time (constinit): nothing runs, so nothing can throw.
constinit const std::array<std::uint32_t, 256> kGlyphMasks = MakeMasks();  // NOLINT(cert-err58-cpp)

AttributeTable MakeAttributeTable(const CAtloImage& image) noexcept {
  AttributeTable table{};
  table.foreground_mask.fill(image.m_b512Chars ? 0x07 : 0x0F);
  table.background_mask.fill(image.m_bBlink ? 0x07 : 0x0F);
  table.bank_bit.fill(image.m_b512Chars ? 0x08 : 0x00);
  for (unsigned code = 0; code < 256; ++code) {
    unsigned attr = code;
    unsigned bank = 0;
    if (image.m_b512Chars && (attr & 0x08u) != 0) {
      bank = 256;
      attr &= 0xF7u;
    }
    if (image.m_bBlink) attr &= 0x7Fu;
    const unsigned foreground = attr & 0x0Fu;
    const unsigned background = (attr >> 4) & 0x0Fu;
    table.background[code] = Repeat(background);
    table.difference[code] = Repeat(foreground ^ background);
    table.bank[code] = bank;
  }
  return table;
}

void LookUpCellsScalar(const AttributeTable& table, const TextCell* cells, std::uint32_t slot_shift,
                       std::uint32_t* offsets, std::uint32_t* background, std::uint32_t* difference) noexcept {
  for (std::size_t i = 0; i < kBlock; ++i) {
    const TextCell cell = cells[i];
    background[i] = table.background[cell.m_Attr];
    difference[i] = table.difference[cell.m_Attr];
    offsets[i] = (table.bank[cell.m_Attr] + cell.m_Char) << slot_shift;
  }
}

RowLayout::RowLayout(const CAtloImage& image, TransposeKernel transpose, CellLookupKernel look_up) noexcept
    : table_(MakeAttributeTable(image)),
      transpose_(transpose),
      look_up_(look_up),
      font_height_(static_cast<std::size_t>(image.m_nFontHeight)),
      slot_shift_(image.m_nFontHeight <= 16 ? 4 : 5) {
  const std::size_t slot = std::size_t{1} << slot_shift_;
  const std::size_t glyphs = image.m_b512Chars ? 512 : 256;
  const std::uint8_t* font = image.m_pFont.get();
  if (font_height_ == slot) {
    std::memcpy(slots_.data(), font, glyphs * slot);
  } else {
    for (std::size_t g = 0; g < glyphs; ++g) {
      std::uint8_t* to = slots_.data() + g * slot;
      std::memcpy(to, font + g * font_height_, font_height_);
      std::memset(to + font_height_, 0, slot - font_height_);
    }
  }
  // A cell of a 256-glyph font never selects the second half: it stays as
  // it is, never read.
}

ATLO_FORCE_INLINE inline void RowLayout::LayOutBlock(const TextCell* cells, std::uint8_t* glyphs, std::size_t stride,
                                                     std::uint32_t* background,
                                                     std::uint32_t* difference) const noexcept {
  std::uint32_t offsets[kBlock];
  look_up_(table_, cells, slot_shift_, offsets, background, difference);
  transpose_(slots_.data(), offsets, std::min(font_height_, kBlock), glyphs, stride);
  if (font_height_ > kBlock)
    transpose_(slots_.data() + kBlock, offsets, font_height_ - kBlock, glyphs + kBlock * stride, stride);
}

void RowLayout::LayOut(const TextCell* row, std::size_t width, std::uint8_t* glyphs, std::uint32_t* background,
                       std::uint32_t* difference) const noexcept {
  if (width >= kBlock) {
    std::size_t x = 0;
    for (; x + kBlock <= width; x += kBlock) LayOutBlock(row + x, glyphs + x, width, background + x, difference + x);
    // The cells left over: the last full block of the row, overlapping the
    // one before (it writes the same bytes again where they overlap).
    if (x < width) {
      x = width - kBlock;
      LayOutBlock(row + x, glyphs + x, width, background + x, difference + x);
    }
    return;
  }
  // A row narrower than one block goes through a padded block of its own.
  TextCell cells[kBlock] = {};
  std::copy(row, row + width, cells);
  std::uint8_t block_glyphs[kMaxSlot * kBlock];
  std::uint32_t block_background[kBlock];
  std::uint32_t block_difference[kBlock];
  LayOutBlock(cells, block_glyphs, kBlock, block_background, block_difference);
  for (std::size_t s = 0; s < font_height_; ++s) std::memcpy(glyphs + s * width, block_glyphs + s * kBlock, width);
  std::copy(block_background, block_background + width, background);
  std::copy(block_difference, block_difference + width, difference);
}

}  // namespace atlo::formats
