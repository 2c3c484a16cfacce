// Builds Atlo files byte by byte for the tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// An Atlo header: the ID, then width, height, font height and flags.
inline Bytes AtloHeader(unsigned width, unsigned height, unsigned font_height, unsigned flags) {
  return Bytes{'A',
               'T',
               'L',
               'O',
               0x1A,
               static_cast<std::uint8_t>(width),
               static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(height),
               static_cast<std::uint8_t>(height >> 8),
               static_cast<std::uint8_t>(font_height),
               static_cast<std::uint8_t>(flags)};
}

inline Bytes& Append(Bytes& bytes, const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

inline Bytes& Append(Bytes& bytes, std::initializer_list<std::uint8_t> more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

// A palette block whose entry i is (i, i + 1, i + 2).
inline Bytes PaletteBlock() {
  Bytes block;
  for (std::uint8_t i = 0; i < 16; ++i)
    Append(block, {i, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 2)});
  return block;
}

// A font block of `glyphs` glyphs whose scan line s of glyph g is (g + s).
inline Bytes FontBlock(unsigned font_height, unsigned glyphs) {
  Bytes block;
  for (unsigned g = 0; g < glyphs; ++g)
    for (unsigned s = 0; s < font_height; ++s) block.push_back(static_cast<std::uint8_t>(g + s));
  return block;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) Append(bytes, part);
  return bytes;
}

}  // namespace testing_support
