#include "batch/Header.h"

#include <atloconv/AtloImage.h>

#include <cstring>

#include "formats/ImageLimits.h"

namespace atloconv::batch {

namespace {

constexpr std::size_t kHeaderSize = 11;
constexpr std::uint8_t kAtloId[5] = {'A', 'T', 'L', 'O', 0x1A};

// What a picture costs beside its cells: the row table's entries and their
// heap blocks, a font, the stream buffers of the load and the save.
constexpr std::uint64_t kPerPicture = std::uint64_t{1} << 20;
constexpr std::uint64_t kPerRow = 32;

}  // namespace

PictureSize ProbePicture(const std::string& input) noexcept {
  PictureSize size;
  size.memory = kPerPicture;
  std::uint8_t header[kHeaderSize];
  std::size_t got = 0;
  try {
    atlo::FileSource source(input);
    source.Open();
    while (got < kHeaderSize) {
      const std::size_t n = source.ReadSome(header + got, kHeaderSize - got);
      if (n == 0) break;
      got += n;
    }
    source.Close();
  } catch (...) {
    return size;  // the load reports it
  }
  if (got < kHeaderSize || std::memcmp(header, kAtloId, sizeof kAtloId) != 0) return size;
  size.width = header[5] | (header[6] << 8);
  size.height = header[7] | (header[8] << 8);
  size.font_height = header[9];
  // A header the load refuses is no size to go by.
  if ((size.width == 0) != (size.height == 0) || size.font_height == 0 || size.font_height > 32) return size;
  size.known = true;
  const auto width = static_cast<std::uint64_t>(size.width);
  const auto height = static_cast<std::uint64_t>(size.height);
  if (atlo::formats::FitsBmp(size.width, size.height, size.font_height)) {
    // At most 65,535 x 65,535 cells: far from overflowing.
    size.memory += width * height * sizeof(atlo::TextCell) + height * kPerRow;
    if (width != 0) {
      size.bmp_bytes = atlo::formats::BmpBytes(size.width, size.height, size.font_height);
    }
  } else {
    size.memory += width * sizeof(atlo::TextCell);  // one row, reused (see CAtloImage)
  }
  return size;
}

}  // namespace atloconv::batch
