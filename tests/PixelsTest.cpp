// Pixels in the caller's format: every format, band and stride checked
// against the reference renderer, and the refusals that write nothing.
#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "CImage.h"
#include "ReferenceRender.h"
#include "TestFiles.h"

namespace {

using testing_support::AtloHeader;
using testing_support::Bytes;

using Image = testing_support::CImage;

// A picture of random cells with a font and palette of its own.
Bytes RandomPicture(unsigned width, unsigned height, unsigned font_height, unsigned flags, unsigned seed) {
  std::mt19937 random(seed);
  auto byte = [&] { return static_cast<std::uint8_t>(random()); };
  Bytes bytes = AtloHeader(width, height, font_height, flags | atlo::FLAG_FONT | atlo::FLAG_PALETTE);
  for (int i = 0; i < 48; ++i) bytes.push_back(static_cast<std::uint8_t>(random() % 64));
  const unsigned glyphs = (flags & atlo::FLAG_512_CHARS) != 0 ? 512 : 256;
  for (unsigned i = 0; i < glyphs * font_height; ++i) bytes.push_back(byte());
  for (unsigned i = 0; i < 2 * width * height; ++i) bytes.push_back(byte());
  return bytes;
}

Bytes ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Picture {
  std::string what;
  Bytes bytes;
};

std::vector<Picture> Pictures() {
  std::vector<Picture> pictures;
  for (const char* name : {"sunset.at", "testcard.at", "twobank.at"}) {
    pictures.push_back({name, ReadAll(std::string(ATLOCONV_EXAMPLES) + "/" + name)});
  }
  pictures.push_back({"narrow, 8 lines", RandomPicture(3, 2, 8, 0, 1)});
  pictures.push_back({"512 glyphs, no blink, 20 lines", RandomPicture(37, 3, 20, atlo::FLAG_512_CHARS | 0x08, 2)});
  pictures.push_back({"one line, a block and a tail", RandomPicture(19, 2, 1, 0, 3)});
  return pictures;
}

// Every pixel the library renders is the reference's, in both formats, for
// the whole picture and for bands of it with a stride longer than a line,
// whose extra bytes the render leaves alone.
TEST(Pixels, EqualTheReferenceInEveryFormatBandAndStride) {
  constexpr std::uint8_t kPoison = 0xA5;
  for (const Picture& picture : Pictures()) {
    SCOPED_TRACE(picture.what);
    const Image image(atlo_image_new());
    ASSERT_EQ(atlo_image_load_memory(image.get(), picture.bytes.data(), picture.bytes.size(), nullptr, nullptr), 1);
    atlo::CAtloImage cpp;  // the same picture, for the reference
    atlo::MemorySource source(picture.bytes.data(), picture.bytes.size());
    ASSERT_TRUE(cpp.Load(source, nullptr));
    const std::int32_t width = atlo_image_pixel_width(image.get());
    const std::int32_t height = atlo_image_pixel_height(image.get());
    ASSERT_EQ(width, 8 * cpp.m_nWidth);
    ASSERT_EQ(height, cpp.m_nHeight * cpp.m_nFontHeight);
    std::uint8_t rgb[48];
    ASSERT_EQ(atlo_image_palette_rgb(image.get(), rgb), 1);

    const auto fh = static_cast<std::size_t>(cpp.m_nFontHeight);
    auto expected_index = [&](std::size_t line, std::size_t x) {
      return testing_support::ReferencePixel(cpp, cpp.m_Rows[line / fh][x / 8], line % fh, x % 8);
    };
    const std::int32_t bands[][2] = {{0, height}, {height - 1, 1}, {height / 3, height - height / 3}, {1, 0}};
    for (const unsigned format : {ATLO_PIXELS_INDEX8, ATLO_PIXELS_RGBA8}) {
      const std::size_t bpp = format == ATLO_PIXELS_INDEX8 ? 1 : 4;
      const std::size_t stride = static_cast<std::size_t>(width) * bpp + 5;
      for (const auto& band : bands) {
        SCOPED_TRACE(testing::Message() << "format " << format << ", lines " << band[0] << " + " << band[1]);
        std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(band[1]) + 1, kPoison);
        ASSERT_EQ(atlo_image_pixels(image.get(), format, band[0], band[1], pixels.data(), stride), 1);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(band[1]); ++i) {
          const std::size_t line = static_cast<std::size_t>(band[0]) + i;
          const std::uint8_t* at = pixels.data() + i * stride;
          for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            const unsigned index = expected_index(line, x);
            if (format == ATLO_PIXELS_INDEX8) {
              wrong += at[x] != index;
            } else {
              wrong += std::memcmp(at + 4 * x, rgb + 3 * index, 3) != 0 || at[4 * x + 3] != 255;
            }
          }
          for (std::size_t x = static_cast<std::size_t>(width) * bpp; x < stride; ++x) wrong += at[x] != kPoison;
        }
        wrong += pixels.back() != kPoison;
        EXPECT_EQ(wrong, 0u);
      }
    }
    EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_OK);  // a render leaves the status alone
  }
}

// A refused render writes nothing and says why; the picture stays.
TEST(Pixels, RefusalsWriteNothing) {
  const Bytes picture = testing_support::Concat({AtloHeader(2, 1, 16, 0), Bytes{'A', 0x1F, 'B', 0x2E}});
  const Image image(atlo_image_new());
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  const std::size_t line = 16;  // 2 cells, 1 byte a pixel
  struct Case {
    const char* what;
    unsigned format;
    std::int32_t first;
    std::int32_t count;
    bool null_pixels;
    std::size_t stride;
  };
  const Case cases[] = {
      {"an unknown format", 3, 0, 1, false, 4 * line},
      {"a negative first line", ATLO_PIXELS_INDEX8, -1, 1, false, line},
      {"a negative count", ATLO_PIXELS_INDEX8, 0, -1, false, line},
      {"lines past the bottom", ATLO_PIXELS_INDEX8, 10, 7, false, line},
      {"a stride short of a line", ATLO_PIXELS_RGBA8, 0, 1, false, 4 * line - 1},
      {"no pixels for lines", ATLO_PIXELS_INDEX8, 0, 1, true, line},
  };
  std::vector<std::uint8_t> pixels(4 * line * 16, 0xA5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        atlo_image_pixels(image.get(), c.format, c.first, c.count, c.null_pixels ? nullptr : pixels.data(), c.stride),
        0);
    EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_ARGUMENT);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xA5), static_cast<std::ptrdiff_t>(pixels.size()));
    EXPECT_EQ(atlo_image_width(image.get()), 2);
  }
  EXPECT_EQ(atlo_image_pixels(nullptr, ATLO_PIXELS_INDEX8, 0, 1, pixels.data(), line), 0);

  // No lines ask for no pixels: NULL and any stride will do, at the top or
  // at the bottom.
  for (const std::int32_t first : {0, 16}) {
    EXPECT_EQ(atlo_image_pixels(image.get(), ATLO_PIXELS_RGBA8, first, 0, nullptr, 0), 1) << first;
    EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_ARGUMENT);  // unchanged, as on any success
  }

  // Without cells there is nothing to render, as there is nothing to save.
  const Image empty(atlo_image_new());
  EXPECT_EQ(atlo_image_pixels(empty.get(), ATLO_PIXELS_INDEX8, 0, 0, pixels.data(), line), 0);
  EXPECT_EQ(atlo_image_status_id(empty.get()), ATLO_MSG_ERR_NO_IMAGE);
  EXPECT_EQ(atlo_image_pixel_width(empty.get()), 0);
  EXPECT_EQ(atlo_image_pixel_height(empty.get()), 0);
}

}  // namespace
