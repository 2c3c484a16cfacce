// The gallery's thumbnails: each picture box-filtered from the library's
// RGBA pixels to at most 320 pixels wide (and 2,048 high, for the tallest
// scrolls), a PNG in the hidden folder .thumbs beside the picture's BMP.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace atloconv::batch::gallery {

inline constexpr std::int64_t kThumbnailMaxWidth = 320;
inline constexpr std::int64_t kThumbnailMaxHeight = 2048;
inline constexpr char kThumbnailFolder[] = ".thumbs";

struct ThumbnailSize {
  std::int32_t width = 0;   // pixels
  std::int32_t height = 0;  // pixels
  std::int32_t scale = 1;   // a thumbnail pixel is the mean of scale x scale
};

// The thumbnail of a picture of `pixel_width` x `pixel_height` pixels: the
// smallest whole scale that fits both limits, one pixel for each box, the
// boxes at the right and bottom edges cut short. All zero for no pixels.
ThumbnailSize ThumbnailOf(std::int64_t pixel_width, std::int64_t pixel_height) noexcept;

// The same for a picture of `width` x `height` cells of glyphs
// `font_height` lines high.
ThumbnailSize ThumbnailOfCells(std::int32_t width, std::int32_t height, std::int32_t font_height) noexcept;

// The name of the thumbnail of `input`, whose BMP is `output`:
// .thumbs/<the input's file name>.png in the BMP's folder.
std::string ThumbnailName(const std::string& input, const std::string& output);

// The thumbnail's file name in .thumbs for an input named `leaf`.
std::string ThumbnailLeaf(const std::string& leaf);

// True when `thumbnail` is a regular file not older than `input`.
bool ThumbnailUpToDate(const std::string& thumbnail, const std::string& input);

// The PNG of the loaded picture's thumbnail, rendered a strip of scan lines
// at a time. Returns IDS_OK with `png` filled, or RenderPixels's id of why
// nothing was rendered. Throws std::bad_alloc, and the encoder's
// std::runtime_error.
unsigned MakeThumbnail(const atlo::CAtloImage& image, std::vector<std::uint8_t>& png);

}  // namespace atloconv::batch::gallery
