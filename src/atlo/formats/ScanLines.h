// The picture's scan lines drawn as the BMP stores them, two 4-bit pixels a
// byte with the left one in the high nibble: what the BMP writer, the PNG
// writer and the pixel render all start from. A text row is laid out once
// (the row layout's kernels) and each of its scan lines drawn from that.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/BmpRender.h"

namespace atlo::formats {

class ScanLines {
 public:
  // Takes the working memory for `image`, which must be Consistent (about
  // 40 bytes a cell of a row). Throws std::bad_alloc.
  explicit ScanLines(const CAtloImage& image);

  // The bytes of one drawn scan line: 4 a cell.
  std::size_t LineBytes() const noexcept { return 4 * width_; }

  // Lays out text row `row` (0 the top) for the Draw calls that follow.
  void LayOut(std::size_t row) noexcept;
  // Draws scan line `s` (0 the glyph's top line) of the row laid out into
  // the LineBytes() bytes at `out`, which may have any alignment.
  void Draw(std::size_t s, std::uint8_t* out) const noexcept {
    render_(glyphs_.get() + s * width_, background_.get(), difference_.get(), width_, out);
  }

 private:
  const CAtloImage& image_;
  std::size_t width_;
  ScanLineKernel render_;
  std::unique_ptr<RowLayout> layout_;
  std::unique_ptr<std::uint8_t[]> glyphs_;
  std::unique_ptr<std::uint32_t[]> background_;
  std::unique_ptr<std::uint32_t[]> difference_;
};

}  // namespace atlo::formats
