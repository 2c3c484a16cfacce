/*
 * Sizes the working arrays for one text row and refills them on each LayOut, so Draw's lines come
 * from the row laid out last.
 */
#include "formats/ScanLines.h"

namespace atlo::formats {

// width_ is declared before the arrays, so it is already set when their sizes are computed from
// it.
ScanLines::ScanLines(const CAtloImage& image)
    : image_(image),
      width_(static_cast<std::size_t>(image.m_nWidth)),
      render_(Chosen().render.kernel),
      layout_(std::make_unique<RowLayout>(image)),
      glyphs_(std::make_unique_for_overwrite<std::uint8_t[]>(width_ * static_cast<std::size_t>(image.m_nFontHeight))),
      background_(std::make_unique_for_overwrite<std::uint32_t[]>(width_)),
      difference_(std::make_unique_for_overwrite<std::uint32_t[]>(width_)) {}

void ScanLines::LayOut(std::size_t row) noexcept {
  layout_->LayOut(image_.m_Rows[row].get(), width_, glyphs_.get(), background_.get(), difference_.get());
}

}  // namespace atlo::formats
