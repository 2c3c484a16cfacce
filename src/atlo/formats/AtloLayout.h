// The layout of an Atlo file: an 11-byte header, then the blocks it
// announces in this order: the palette (16 colours of three 6-bit
// components), the font (256 or 512 glyphs of font-height bytes) and the
// rows of cells, each plain (two bytes a cell) or run-length coded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace atlo::formats::atlo_layout {

inline constexpr std::uint8_t kId[5] = {'A', 'T', 'L', 'O', 0x1A};

// Offsets of the header's fields; the 16-bit ones are little-endian.
inline constexpr std::size_t kIdAt = 0;
inline constexpr std::size_t kWidthAt = 5;
inline constexpr std::size_t kHeightAt = 7;
inline constexpr std::size_t kFontHeightAt = 9;
inline constexpr std::size_t kFlagsAt = 10;
inline constexpr std::size_t kHeaderSize = 11;

inline constexpr std::uint8_t kReservedFlags = 0xE0;  // must be 0

inline constexpr std::size_t kPaletteColours = 16;
inline constexpr std::size_t kPaletteSize = 3 * kPaletteColours;  // red, green, blue
inline constexpr std::uint8_t kMaxComponent = 63;

// A run byte: the run type in bits 7-6 (RUN_), the count less one in 5-0.
inline constexpr unsigned kRunTypeShift = 6;
inline constexpr std::uint8_t kRunCountMask = 0x3F;
inline constexpr std::size_t kMaxRunCells = kRunCountMask + 1;

}  // namespace atlo::formats::atlo_layout
