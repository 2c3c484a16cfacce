// The gallery's parts that need no disk and no other process: names as page
// text and links, the thumbnails' sizes and pixels, and --gallery on a build
// without PNG support. Portable, so the Windows build runs it too.
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "MemorySource.h"
#include "batch/Options.h"
#include "batch/gallery/Markup.h"
#include "batch/gallery/Png.h"
#include "batch/gallery/Thumbnail.h"

#ifdef ATLO_HAVE_PNG
#include <spng.h>
#endif

namespace {

using namespace atloconv::batch::gallery;
using namespace testing_support;

TEST(GalleryMarkup, NamesAreTextAndLinksNeverMarkup) {
  struct Case {
    std::string name, text, url;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"<img src=x onerror=alert(1)>.at", "&lt;img src=x onerror=alert(1)&gt;.at",
       "%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E.at"},
      {"a\"b'c&d.at", "a&quot;b&#39;c&amp;d.at", "a%22b%27c%26d.at"},
      // A colon would make a scheme of a relative link, # and ? a fragment
      // and a query, % an escape.
      {"x:y#z?w%/.at", "x:y#z?w%/.at", "x%3Ay%23z%3Fw%25%2F.at"},
      {"Caf\xC3\xA9-1_~.at", "Caf\xC3\xA9-1_~.at", "Caf%C3%A9-1_~.at"},
      // Not UTF-8: each stray byte a replacement character in the text, the
      // link the bytes themselves.
      {"b\xFF\xFE.at", "b" + fffd + fffd + ".at", "b%FF%FE.at"},
      {"\xED\xA0\x80\xC0\xAF", fffd + fffd + fffd + fffd + fffd, "%ED%A0%80%C0%AF"},
      {"\xF0\x9F\x8E\xA8", "\xF0\x9F\x8E\xA8", "%F0%9F%8E%A8"},
      // Controls shown as their pictures; C1 controls replaced.
      {"tab\there\x7F\x01", "tab\xE2\x90\x89here\xE2\x90\xA1\xE2\x90\x81", "tab%09here%7F%01"},
      {"\xC2\x85next", fffd + "next", "%C2%85next"},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendHtmlText(text, c.name);
    std::string url;
    AppendUrlSegment(url, c.name);
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(url, c.url) << c.name;
  }
}

TEST(GalleryThumbnail, SizeIsTheSmallestWholeScaleWithinBothLimits) {
  struct Case {
    std::int64_t width, height;
    ThumbnailSize size;
  };
  const std::vector<Case> cases = {
      {640, 400, {320, 200, 2}},             // 80 x 25 cells
      {320, 16, {320, 16, 1}},               // as it is
      {8, 8, {8, 8, 1}},                     // never enlarged
      {648, 32, {216, 11, 3}},               // the last box cut short
      {8, 4800, {3, 1600, 3}},               // a tall scroll
      {524280, 2097120, {320, 1280, 1639}},  // the largest picture
      {0, 16, {0, 0, 0}},                    // no pixels
  };
  for (const Case& c : cases) {
    const ThumbnailSize size = ThumbnailOf(c.width, c.height);
    EXPECT_EQ(size.width, c.size.width) << c.width << " x " << c.height;
    EXPECT_EQ(size.height, c.size.height) << c.width << " x " << c.height;
    EXPECT_EQ(size.scale, c.size.scale) << c.width << " x " << c.height;
  }
}

TEST(GalleryOptions, GalleryNeedsPngSupport) {
  std::string error;
  const auto options = atloconv::batch::ParseOptions({"--gallery", "art"}, error);
  if (HavePng()) {
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->gallery);
  } else {
    EXPECT_FALSE(options);
    EXPECT_EQ(error, "--gallery: this build of atloconv-batch has no PNG support (it was built without libspng)");
  }
}

#ifdef ATLO_HAVE_PNG
std::vector<std::uint8_t> DecodeRgb(const std::vector<std::uint8_t>& png, std::uint32_t& width, std::uint32_t& height) {
  spng_ctx* context = spng_ctx_new(0);
  std::vector<std::uint8_t> rgb;
  spng_ihdr ihdr{};
  std::size_t size = 0;
  if (spng_set_png_buffer(context, png.data(), png.size()) == 0 && spng_get_ihdr(context, &ihdr) == 0 &&
      spng_decoded_image_size(context, SPNG_FMT_RGB8, &size) == 0) {
    rgb.resize(size);
    if (spng_decode_image(context, rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) rgb.clear();
  }
  spng_ctx_free(context);
  width = ihdr.width;
  height = ihdr.height;
  return rgb;
}

// Every glyph solid, so that each cell's pixels are its foreground colour and
// the means of the boxes that straddle cells are known from the palette.
TEST(GalleryThumbnail, EachPixelIsTheRoundedMeanOfItsBox) {
  constexpr unsigned kWidth = 81;  // 648 pixels: a scale of 3, boxes across cells
  constexpr unsigned kHeight = 2;  // 32 lines: the last row of boxes 2 lines high
  Bytes file = AtloHeader(kWidth, kHeight, 16, atlo::FLAG_FONT | atlo::FLAG_NO_BLINK);
  Append(file, Bytes(16 * 256, 0xFF));
  const auto colour = [](unsigned x, unsigned y) { return static_cast<std::uint8_t>((x * 5 + y * 3) % 16); };
  for (unsigned y = 0; y < kHeight; ++y) {
    for (unsigned x = 0; x < kWidth; ++x) Append(file, {0x41, colour(x, y)});
  }
  atlo::CAtloImage image;
  ChunkedSource source(file.data(), file.size());
  ASSERT_TRUE(image.Load(source, nullptr)) << image.m_strStatus;

  std::vector<std::uint8_t> png;
  ASSERT_EQ(MakeThumbnail(image, png), atlo::IDS_OK);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::vector<std::uint8_t> rgb = DecodeRgb(png, width, height);
  ASSERT_EQ(width, 216u);
  ASSERT_EQ(height, 11u);
  ASSERT_EQ(rgb.size(), std::size_t{3} * width * height);
  for (unsigned by = 0; by < height; ++by) {
    for (unsigned bx = 0; bx < width; ++bx) {
      for (unsigned c = 0; c < 3; ++c) {
        unsigned sum = 0;
        unsigned count = 0;
        for (unsigned y = 3 * by; y < std::min(3 * by + 3, kHeight * 16); ++y) {
          for (unsigned x = 3 * bx; x < 3 * bx + 3; ++x) {
            sum += (image.m_Palette[colour(x / 8, y / 16)] >> (8 * c)) & 0xFF;
            ++count;
          }
        }
        ASSERT_EQ(rgb[3 * (by * width + bx) + c], (sum + count / 2) / count) << bx << ", " << by << " channel " << c;
      }
    }
  }
}
#endif

}  // namespace
