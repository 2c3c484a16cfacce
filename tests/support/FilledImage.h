// A picture set up cell by cell for the writer's tests, without a load.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace testing_support {

// Fills `image` with a picture of `width` x `height` cells whose cell (x, r)
// is character x + r and attribute 0x1E; the font and palette stay as they
// are.
inline void Fill(atlo::CAtloImage& image, int width, int height) {
  image.m_nWidth = width;
  image.m_nHeight = height;
  image.m_Rows.clear();
  for (int r = 0; r < height; ++r) {
    image.m_Rows.push_back(std::make_unique<atlo::TextCell[]>(static_cast<std::size_t>(width)));
    for (int x = 0; x < width; ++x)
      image.m_Rows.back()[std::size_t(x)] = atlo::TextCell{static_cast<std::uint8_t>(x + r), 0x1E};
  }
}

}  // namespace testing_support
