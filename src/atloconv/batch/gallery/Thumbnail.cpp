#include "batch/gallery/Thumbnail.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <system_error>

#include "batch/PathText.h"
#include "batch/gallery/Png.h"

namespace atloconv::batch::gallery {

namespace fs = std::filesystem;

namespace {

// The most bytes of RGBA scan lines rendered at once.
constexpr std::size_t kStripBytes = std::size_t{1} << 20;

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Adds one RGBA scan line of `bytes` bytes into the sums of its columns,
// channel by channel: a loop the compiler turns into vector adds.
void AddLine(const std::uint8_t* line, std::size_t bytes, std::uint32_t* sums) {
  for (std::size_t i = 0; i < bytes; ++i) sums[i] += line[i];
}

// Divides sums of `count` channel values by `count`, rounded: through a
// multiplication where that is exact (a sum is below 256 x count, so with
// count below 4,096 the multiplier's error stays under 1 / count), a
// division otherwise.
class MeanOf {
 public:
  explicit MeanOf(std::uint32_t count) noexcept
      : count_(count), half_(count / 2), magic_(count < 4096 ? ((std::uint64_t{1} << 32) + count - 1) / count : 0) {}
  std::uint8_t operator()(std::uint32_t sum) const noexcept {
    const std::uint64_t rounded = std::uint64_t{sum} + half_;
    return static_cast<std::uint8_t>(magic_ != 0 ? (rounded * magic_) >> 32 : rounded / count_);
  }

 private:
  std::uint32_t count_;
  std::uint32_t half_;
  std::uint64_t magic_;
};

// The rounded means of the boxes of `scale` columns across (the last one
// cut short) over the `lines` scan lines summed in `sums` (four channels a
// column), as one RGB row; clears the sums.
void EmitRow(std::uint32_t* sums, std::size_t width, std::size_t scale, std::size_t lines, std::uint8_t* row) {
  const MeanOf full(static_cast<std::uint32_t>(scale * lines));
  for (std::size_t x = 0; x < width; x += scale) {
    const std::size_t end = std::min(width, x + scale);
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    for (std::size_t column = x; column < end; ++column) {
      red += sums[4 * column];
      green += sums[4 * column + 1];
      blue += sums[4 * column + 2];
    }
    const MeanOf mean = end - x == scale ? full : MeanOf(static_cast<std::uint32_t>((end - x) * lines));
    *row++ = mean(red);
    *row++ = mean(green);
    *row++ = mean(blue);
  }
  std::fill(sums, sums + 4 * width, 0);
}

// The pixels of `rgb` (three bytes each) as indexes into a palette of the
// colours met, in the order met; false when there are more than 256.
class Palette {
 public:
  bool Index(const std::uint8_t* rgb, std::size_t pixels, std::vector<std::uint8_t>& indexes) {
    indexes.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint32_t colour =
          rgb[3 * i] | (std::uint32_t{rgb[3 * i + 1]} << 8) | (std::uint32_t{rgb[3 * i + 2]} << 16);
      if (colour != last_ || i == 0) {
        last_ = colour;
        last_index_ = Find(colour);
        if (last_index_ < 0) return false;
      }
      indexes[i] = static_cast<std::uint8_t>(last_index_);
    }
    return true;
  }
  const std::vector<std::uint8_t>& colours() const noexcept { return colours_; }
  unsigned size() const noexcept { return static_cast<unsigned>(colours_.size() / 3); }

 private:
  static constexpr std::size_t kSlots = 1024;  // a power of two, four times the most colours
  static constexpr unsigned kMax = 256;

  // The colour's index, added if new; -1 past kMax colours.
  int Find(std::uint32_t colour) {
    std::size_t slot = static_cast<std::size_t>(colour * 2654435761U) & (kSlots - 1);
    for (; slots_[slot] != 0; slot = (slot + 1) & (kSlots - 1)) {
      if (slots_[slot] == colour + 1) return indexes_[slot];
    }
    if (size() == kMax) return -1;
    slots_[slot] = colour + 1;
    indexes_[slot] = static_cast<int>(size());
    colours_.insert(colours_.end(), {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                                     static_cast<std::uint8_t>(colour >> 16)});
    return indexes_[slot];
  }

  std::array<std::uint32_t, kSlots> slots_{};  // colour + 1, 0 for none
  std::array<int, kSlots> indexes_{};
  std::vector<std::uint8_t> colours_;
  std::uint32_t last_ = 0;
  int last_index_ = -1;
};

}  // namespace

ThumbnailSize ThumbnailOf(std::int64_t pixel_width, std::int64_t pixel_height) noexcept {
  if (pixel_width <= 0 || pixel_height <= 0) return {0, 0, 0};
  const std::int64_t scale =
      std::max(CeilDiv(pixel_width, kThumbnailMaxWidth), CeilDiv(pixel_height, kThumbnailMaxHeight));
  return {static_cast<std::int32_t>(CeilDiv(pixel_width, scale)),
          static_cast<std::int32_t>(CeilDiv(pixel_height, scale)), static_cast<std::int32_t>(scale)};
}

ThumbnailSize ThumbnailOfCells(std::int32_t width, std::int32_t height, std::int32_t font_height) noexcept {
  return ThumbnailOf(std::int64_t{8} * width, std::int64_t{height} * font_height);
}

std::string ThumbnailLeaf(const std::string& leaf) { return leaf + ".png"; }

std::string ThumbnailName(const std::string& input, const std::string& output) {
  const fs::path folder = ToPath(output).parent_path();
  return FromPath(folder / kThumbnailFolder / ToPath(ThumbnailLeaf(FromPath(ToPath(input).filename()))));
}

bool ThumbnailUpToDate(const std::string& thumbnail, const std::string& input) {
  std::error_code error;
  const fs::path path = ToPath(thumbnail);
  if (!fs::is_regular_file(path, error)) return false;
  const auto thumbnail_time = fs::last_write_time(path, error);
  if (error) return false;
  const auto input_time = fs::last_write_time(ToPath(input), error);
  return !error && thumbnail_time >= input_time;
}

unsigned MakeThumbnail(const atlo::CAtloImage& image, std::vector<std::uint8_t>& png) {
  const ThumbnailSize size = ThumbnailOfCells(image.m_nWidth, image.m_nHeight, image.m_nFontHeight);
  if (size.width == 0) return atlo::IDS_ERR_NO_IMAGE;
  const auto width = static_cast<std::size_t>(8) * static_cast<std::size_t>(image.m_nWidth);
  const std::int32_t height = image.m_nHeight * image.m_nFontHeight;
  const auto scale = static_cast<std::size_t>(size.scale);
  const std::size_t stride = 4 * width;
  const auto strip_lines = static_cast<std::int32_t>(std::max<std::size_t>(1, kStripBytes / stride));
  std::vector<std::uint8_t> strip(stride * static_cast<std::size_t>(std::min(strip_lines, height)));
  std::vector<std::uint32_t> sums(stride, 0);  // of each pixel column's channels
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  std::size_t row = 0;
  std::size_t lines = 0;  // summed into `sums` so far
  for (std::int32_t first = 0; first < height; first += strip_lines) {
    const std::int32_t count = std::min(strip_lines, height - first);
    const unsigned status = atlo::RenderPixels(image, atlo::PixelFormat::kRgba8, first, count, strip.data(), stride);
    if (status != atlo::IDS_OK) return status;
    for (std::int32_t i = 0; i < count; ++i) {
      AddLine(strip.data() + static_cast<std::size_t>(i) * stride, stride, sums.data());
      if (++lines == scale || first + i + 1 == height) {
        EmitRow(sums.data(), width, scale, lines, rgb.data() + 3 * static_cast<std::size_t>(size.width) * row++);
        lines = 0;
      }
    }
  }
  // Most pictures' thumbnails have few colours: a palette PNG is a third of
  // the bytes to compress, and smaller.
  const auto width_out = static_cast<std::uint32_t>(size.width);
  const auto height_out = static_cast<std::uint32_t>(size.height);
  auto palette = std::make_unique<Palette>();
  std::vector<std::uint8_t> indexes;
  if (palette->Index(rgb.data(), rgb.size() / 3, indexes)) {
    png = EncodeIndexedPng(indexes.data(), palette->colours().data(), palette->size(), width_out, height_out);
  } else {
    png = EncodeRgbPng(rgb.data(), width_out, height_out);
  }
  return atlo::IDS_OK;
}

}  // namespace atloconv::batch::gallery
