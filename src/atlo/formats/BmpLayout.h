// The layout of the BMP the writer makes: a 14-byte file header, a 40-byte
// information header (BITMAPINFOHEADER) and a colour table of 16 entries
// (blue, green, red, 0), then the 4-bit pixels, bottom scan line first.
// Every field is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace atlo::formats::bmp_layout {

// The file header.
inline constexpr std::size_t kMagicAt = 0;        // "BM"
inline constexpr std::size_t kFileSizeAt = 2;     // 32 bits: every byte of the file
inline constexpr std::size_t kReservedAt = 6;     // 2 x 16 bits, 0
inline constexpr std::size_t kDataOffsetAt = 10;  // 32 bits: where the pixels start
inline constexpr std::size_t kFileHeaderSize = 14;

// The information header, at kFileHeaderSize.
inline constexpr std::size_t kInfoSizeAt = 14;      // 32 bits: kInfoHeaderSize
inline constexpr std::size_t kPixelWidthAt = 18;    // 32 bits
inline constexpr std::size_t kPixelHeightAt = 22;   // 32 bits, positive: bottom-up
inline constexpr std::size_t kPlanesAt = 26;        // 16 bits: 1
inline constexpr std::size_t kBitsPerPixelAt = 28;  // 16 bits: 4
inline constexpr std::size_t kCompressionAt = 30;   // 32 bits: 0, none
inline constexpr std::size_t kImageSizeAt = 34;     // 32 bits: the pixel bytes
inline constexpr std::size_t kXPixelsPerMeterAt = 38;
inline constexpr std::size_t kYPixelsPerMeterAt = 42;
inline constexpr std::size_t kColoursUsedAt = 46;       // 32 bits: 16
inline constexpr std::size_t kColoursImportantAt = 50;  // 32 bits: 16
inline constexpr std::size_t kInfoHeaderSize = 40;

inline constexpr std::size_t kColourTableAt = kFileHeaderSize + kInfoHeaderSize;
inline constexpr std::size_t kColours = 16;
inline constexpr std::size_t kColourEntrySize = 4;

// The bytes before the pixels.
inline constexpr std::uint32_t kPixelOffset = kColourTableAt + kColours * kColourEntrySize;
static_assert(kPixelOffset == 118);

inline constexpr std::uint16_t kBitsPerPixel = 4;

// One cell line (a cell's 8 pixels of one scan line) at 4 bits per pixel. A
// scan line of W cells is 4 * W bytes, already a multiple of 4, so the rows
// carry no padding and the pixels are 4 * W * H * FH bytes.
inline constexpr std::uint32_t kBytesPerCellLine = 4;

}  // namespace atlo::formats::bmp_layout
