#include "batch/Header.h"

#include <atloconv/AtloImage.h>

namespace atloconv::batch {

namespace {

// What a picture costs beside its cells: the row table's entries and their
// heap blocks, a font, the stream buffers of the load and the save.
constexpr std::uint64_t kPerPicture = std::uint64_t{1} << 20;
constexpr std::uint64_t kPerRow = 32;

}  // namespace

PictureSize ProbePicture(atlo::ReadSource& input) noexcept {
  PictureSize size;
  size.memory = kPerPicture;
  atlo::ProbeInfo info;
  try {
    // The library's own header check: a header the load refuses is no size
    // to go by, and the load then says why.
    atlo::CAtloImage image;
    if (!atlo::Probe(image, input, atlo::CallOptions{}, info)) return size;
  } catch (...) {
    return size;  // no memory for the image: the load reports it
  }
  size.known = true;
  size.width = info.width;
  size.height = info.height;
  size.font_height = info.font_height;
  // A picture no BMP can hold keeps one row, reused (see CAtloImage).
  size.memory += info.cell_bytes;
  if (info.fits_bmp) {
    size.memory += static_cast<std::uint64_t>(info.height) * kPerRow;
    size.bmp_bytes = info.bmp_bytes;
  }
  return size;
}

}  // namespace atloconv::batch
