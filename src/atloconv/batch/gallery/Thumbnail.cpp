#include "batch/gallery/Thumbnail.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "batch/PathText.h"
#include "batch/gallery/Png.h"

namespace atloconv::batch::gallery {

namespace fs = std::filesystem;

namespace {

// The most bytes of RGBA scan lines rendered at once.
constexpr std::size_t kStripBytes = std::size_t{1} << 20;

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Sums the channels of one RGBA scan line of `width` pixels into the boxes
// of `scale` pixels across.
void AddLine(const std::uint8_t* line, std::size_t width, std::size_t scale, std::vector<std::uint32_t>& sums) {
  std::size_t x = 0;
  for (std::size_t box = 0; x < width; ++box) {
    const std::size_t end = std::min(width, x + scale);
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    for (; x < end; ++x) {
      red += line[4 * x];
      green += line[4 * x + 1];
      blue += line[4 * x + 2];
    }
    sums[3 * box] += red;
    sums[3 * box + 1] += green;
    sums[3 * box + 2] += blue;
  }
}

// The means of the boxes of `lines` scan lines, as one RGB row; clears the
// sums.
void EmitRow(std::vector<std::uint32_t>& sums, std::size_t width, std::size_t scale, std::size_t lines,
             std::uint8_t* row) {
  for (std::size_t box = 0; 3 * box < sums.size(); ++box) {
    const std::size_t across = std::min(scale, width - box * scale);
    const auto count = static_cast<std::uint32_t>(across * lines);
    for (std::size_t c = 0; c < 3; ++c) {
      row[3 * box + c] = static_cast<std::uint8_t>((sums[3 * box + c] + count / 2) / count);
      sums[3 * box + c] = 0;
    }
  }
}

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
  std::vector<std::uint32_t> sums(3 * static_cast<std::size_t>(size.width), 0);
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  std::size_t row = 0;
  std::size_t lines = 0;  // summed into `sums` so far
  for (std::int32_t first = 0; first < height; first += strip_lines) {
    const std::int32_t count = std::min(strip_lines, height - first);
    const unsigned status = atlo::RenderPixels(image, atlo::PixelFormat::kRgba8, first, count, strip.data(), stride);
    if (status != atlo::IDS_OK) return status;
    for (std::int32_t i = 0; i < count; ++i) {
      AddLine(strip.data() + static_cast<std::size_t>(i) * stride, width, scale, sums);
      if (++lines == scale || first + i + 1 == height) {
        EmitRow(sums, width, scale, lines, rgb.data() + 3 * static_cast<std::size_t>(size.width) * row++);
        lines = 0;
      }
    }
  }
  png = EncodeRgbPng(rgb.data(), static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height));
  return atlo::IDS_OK;
}

}  // namespace atloconv::batch::gallery
