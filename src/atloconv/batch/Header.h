// What an Atlo file's header tells before any cell is read: the picture's
// size, the memory its cells take and the size of its BMP.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstdint>

namespace atloconv::batch {

struct PictureSize {
  bool known = false;             // the header was read and names a size
  std::int32_t width = 0;         // cells per row
  std::int32_t height = 0;        // rows
  std::int32_t font_height = 16;  // scan lines per glyph
  std::uint64_t memory = 0;       // bytes a load and save of it take, at most
  std::uint64_t bmp_bytes = 0;    // the BMP's size; 0 when it has none
};

// Reads the first 11 bytes of `input`, which is closed after; a load reads
// it again from its first byte. A file that cannot be read, or whose header
// is not one (the load then says why), gives known == false and the memory
// of the smallest picture.
PictureSize ProbePicture(atlo::ReadSource& input) noexcept;

}  // namespace atloconv::batch
