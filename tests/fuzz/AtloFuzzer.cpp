// Loads arbitrary bytes as an Atlo file; when that succeeds and the picture
// is small, saves it as a BMP in memory and checks the BMP's size fields
// against the picture, the whole BMP against the reference renderer's, and
// the scan lines of every row layout and kernel the processor has against
// it, and the caller's pixels against it too. Any crash, sanitizer report or
// failed check is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ReferenceRender.h"
#include "formats/AtloReader.h"
#include "formats/BmpRender.h"
#include "formats/BmpWriter.h"

using namespace atlo;

namespace {

// Pictures up to this many cell lines are saved; larger ones only loaded.
constexpr std::uint64_t kMaxSavedCellLines = std::uint64_t{1} << 18;

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void Ignore(CAtloImage*, std::uint32_t, std::int32_t, const char*, std::int32_t, std::int32_t) {}

// The caller's pixels (RenderPixels), both formats, are the reference's.
void CheckPixels(const CAtloImage& image) {
  const auto width = static_cast<std::size_t>(8 * image.m_nWidth);
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  const std::size_t lines = image.m_Rows.size() * font_height;
  std::vector<std::uint8_t> index(width * lines), rgba(4 * width * lines);
  Check(RenderPixels(image, PixelFormat::kIndex8, 0, static_cast<std::int32_t>(lines), index.data(), width) == IDS_OK);
  Check(RenderPixels(image, PixelFormat::kRgba8, 0, static_cast<std::int32_t>(lines), rgba.data(), 4 * width) ==
        IDS_OK);
  for (std::size_t y = 0; y < lines; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned colour =
          testing_support::ReferencePixel(image, image.m_Rows[y / font_height][x / 8], y % font_height, x % 8);
      Check(index[y * width + x] == colour);
      const std::uint32_t rgb = image.m_Palette[colour];
      const std::uint8_t* p = rgba.data() + 4 * (y * width + x);
      Check(p[0] == (rgb & 0xFF) && p[1] == (rgb >> 8 & 0xFF) && p[2] == (rgb >> 16 & 0xFF) && p[3] == 255);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CAtloImage image;
  MemorySource source(data, size);
  const bool loaded = image.Load(source, Ignore);
  if (!loaded) {
    Check(image.m_nWidth == 0 && image.m_Rows.empty() && image.m_bDefaultFont && image.m_bDefaultPalette);
    return 0;
  }
  Check((image.m_nWidth == 0) == (image.m_nHeight == 0));
  Check(image.m_Rows.size() == static_cast<std::size_t>(image.m_nHeight) || image.m_nWidth == 0);

  const auto w = static_cast<std::uint64_t>(image.m_nWidth);
  const auto lines = static_cast<std::uint64_t>(image.m_nHeight) * static_cast<std::uint64_t>(image.m_nFontHeight);
  if (w == 0 || w * lines > kMaxSavedCellLines) return 0;

  MemorySink sink;
  const bool saved = image.SaveBmp(sink, Ignore);
  Check(saved);
  const std::vector<std::uint8_t>& bmp = sink.bytes();
  Check(bmp.size() == 118 + 4 * w * lines);
  Check(Get32(bmp, 2) == bmp.size());
  Check(Get32(bmp, 18) == 8 * w);
  Check(Get32(bmp, 22) == lines);
  Check(Get32(bmp, 34) == 4 * w * lines);

  // The save draws what the reference draws, and so does every row layout
  // with every kernel this processor has.
  Check(bmp == testing_support::ReferenceBmp(image));
  const auto width = static_cast<std::size_t>(image.m_nWidth);
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  std::vector<std::uint8_t> glyphs(width * font_height), line(4 * width);
  std::vector<std::uint32_t> background(width), difference(width);
  const auto kernels = formats::AvailableKernels();
  for (const auto& look_up : formats::AvailableLookups()) {
    for (const auto& transpose : formats::AvailableTransposes()) {
      const formats::RowLayout layout(image, transpose.kernel, look_up.kernel);
      for (std::size_t r = 0; r < image.m_Rows.size(); ++r) {
        layout.LayOut(image.m_Rows[r].get(), width, glyphs.data(), background.data(), difference.data());
        for (std::size_t s = 0; s < font_height; ++s) {
          const std::size_t from_bottom = (image.m_Rows.size() - 1 - r) * font_height + (font_height - 1 - s);
          const std::uint8_t* expected = bmp.data() + 118 + 4 * width * from_bottom;
          for (const auto& k : kernels) {
            k.kernel(glyphs.data() + s * width, background.data(), difference.data(), width, line.data());
            Check(std::equal(line.begin(), line.end(), expected));
          }
        }
      }
    }
  }
  CheckPixels(image);
  return 0;
}
