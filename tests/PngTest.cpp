// The PNG save: the pixels are the BMP's (decoded with libspng), the
// reports and failures are the BMP save's, and the C calls keep the
// contracts of their BMP counterparts. A build without libspng fails every
// PNG call with its own id.
#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "CImage.h"
#include "Recorder.h"
#include "TempDir.h"
#include "TestFiles.h"

#if ATLO_HAVE_PNG
#include <spng.h>
#endif

namespace {

using testing_support::AtloHeader;
using testing_support::Bytes;
using testing_support::Concat;
using Image = testing_support::CImage;

// Cells whose characters and attributes run through every value.
Bytes Cells(unsigned count, unsigned seed) {
  // The cells hold two bytes each, the character and then the attribute. The steps 37 and 11 are
  // odd, so modulo 256 neither sequence repeats a value within 256 cells. With seed 2 the bytes
  // begin 2, 6, 39, 17.
  Bytes cells;
  for (unsigned i = 0; i < count; ++i) {
    cells.push_back(static_cast<std::uint8_t>(i * 37 + seed));
    cells.push_back(static_cast<std::uint8_t>(i * 11 + 3 * seed));
  }
  return cells;
}

// Pictures of odd widths, fonts of 256 and 512 glyphs and both blink rules.
std::vector<Bytes> Pictures() {
  using testing_support::FontBlock;
  using testing_support::PaletteBlock;
  // The order matters, because tests pick pictures by index: [1] must stay 3 cells wide with an
  // 8-line font and [2] 7 cells wide, as their width checks rely on it. The count given to Cells
  // must be width times height (7 x 5 = 35), and FontBlock must repeat the header's font height
  // and glyph count. The last picture sets no font or palette flag and so carries neither block.
  return {
      Concat({AtloHeader(1, 1, 1, atlo::FLAG_FONT), FontBlock(1, 256), Cells(1, 1)}),
      Concat(
          {AtloHeader(3, 2, 8, atlo::FLAG_PALETTE | atlo::FLAG_FONT), PaletteBlock(), FontBlock(8, 256), Cells(6, 2)}),
      Concat({AtloHeader(7, 5, 14, atlo::FLAG_FONT | atlo::FLAG_512_CHARS | atlo::FLAG_NO_BLINK), FontBlock(14, 512),
              Cells(35, 3)}),
      Concat({AtloHeader(33, 4, 16, atlo::FLAG_NO_BLINK), Cells(132, 4)}),
  };
}

std::vector<std::string> ExampleNames() {
  // ReportsAndLevels takes element [1], so the order counts here too.
  const std::string folder = ATLOCONV_EXAMPLES;
  return {folder + "/sunset.at", folder + "/testcard.at", folder + "/twobank.at"};
}

// The check is EXPECT because a fatal gtest assertion can't be used in a function that returns a
// value. After a failed save the caller still gets whatever the sink holds.
Bytes Png(atlo::CAtloImage& image, int level) {
  atlo::MemorySink sink;
  EXPECT_TRUE(atlo::SavePng(image, sink, atlo::CallOptions{}, level)) << image.m_strStatus;
  return sink.Take();
}

#if ATLO_HAVE_PNG

Bytes Bmp(atlo::CAtloImage& image) {
  atlo::MemorySink sink;
  EXPECT_TRUE(image.SaveBmp(sink, nullptr)) << image.m_strStatus;
  return sink.Take();
}

// Holds copies of all that the checks need, so the decoder context can be freed before the result
// is used.
struct Decoded {
  spng_ihdr ihdr{};
  spng_plte plte{};
  Bytes rows;  // as stored: 4 bits a pixel, top row first
};

Decoded Decode(const Bytes& png) {
  Decoded decoded;
  // The context reads from png's own memory, so png must stay alive until the context is freed;
  // here it outlives the whole function.
  spng_ctx* context = spng_ctx_new(0);
  EXPECT_NE(context, nullptr);
  std::size_t size = 0;
  // Each step runs only if those before it succeeded, so error keeps the first failure for the
  // message below. Nothing returns early, and so the context is freed on every path.
  int error = spng_set_png_buffer(context, png.data(), png.size());
  if (error == 0) error = spng_get_ihdr(context, &decoded.ihdr);
  if (error == 0) error = spng_get_plte(context, &decoded.plte);
  // SPNG_FMT_PNG keeps the file's own pixel layout. The rows stay packed at 4 bits a pixel and can
  // be compared with the BMP's bytes without conversion.
  if (error == 0) error = spng_decoded_image_size(context, SPNG_FMT_PNG, &size);
  decoded.rows.resize(size);
  if (error == 0) error = spng_decode_image(context, decoded.rows.data(), size, SPNG_FMT_PNG, 0);
  EXPECT_EQ(error, 0) << spng_strerror(error);
  spng_ctx_free(context);
  return decoded;
}

// The PNG's header, palette and rows say what the BMP says, at each level.
void ExpectSamePixels(atlo::CAtloImage& image) {
  // A successful save leaves the picture loaded, which lets one image serve the BMP and then a PNG
  // at each level.
  const Bytes bmp = Bmp(image);
  const auto width = static_cast<std::size_t>(image.m_nWidth);
  const auto lines = static_cast<std::size_t>(image.m_nHeight) * static_cast<std::size_t>(image.m_nFontHeight);
  // A cell is 8 pixels wide at 4 bits a pixel, which makes 4 bytes. A line is thus always a
  // multiple of 4 bytes long, and the BMP needs no padding even for odd widths.
  const std::size_t line_bytes = 4 * width;
  // 118 is the 14-byte file header, the 40-byte info header and 16 palette entries of 4 bytes. A
  // picture of 3 x 2 cells with 8-line glyphs has 16 lines of 12 bytes, 310 bytes in all. The
  // check is fatal because the offsets below rely on this size.
  ASSERT_EQ(bmp.size(), 118 + line_bytes * lines);
  Bytes top_down;
  for (std::size_t line = 0; line < lines; ++line) {
    const auto* from = bmp.data() + 118 + (lines - 1 - line) * line_bytes;
    top_down.insert(top_down.end(), from, from + line_bytes);
  }
  for (const int level : {atlo::PNG_LEVEL_DEFAULT, atlo::PNG_LEVEL_FAST, 0, atlo::PNG_LEVEL_MAX}) {
    SCOPED_TRACE(level);
    const Decoded png = Decode(Png(image, level));
    EXPECT_EQ(png.ihdr.width, 8 * width);
    EXPECT_EQ(png.ihdr.height, lines);
    EXPECT_EQ(png.ihdr.bit_depth, 4);
    EXPECT_EQ(png.ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
    EXPECT_EQ(png.ihdr.interlace_method, 0);
    ASSERT_EQ(png.plte.n_entries, 16u);
    for (std::size_t i = 0; i < 16; ++i) {
      // The palette follows the 54 bytes of headers, and the fourth byte of an entry isn't a
      // colour. Entry 1 starts at offset 58.
      const std::uint8_t* entry = bmp.data() + 54 + 4 * i;  // blue, green, red
      EXPECT_EQ(png.plte.entries[i].red, entry[2]);
      EXPECT_EQ(png.plte.entries[i].green, entry[1]);
      EXPECT_EQ(png.plte.entries[i].blue, entry[0]);
    }
    EXPECT_TRUE(png.rows == top_down);
  }
}

TEST(Png, PixelsAreTheBmps) {
  for (const Bytes& picture : Pictures()) {
    atlo::CAtloImage image;
    atlo::MemorySource source(picture.data(), picture.size());
    ASSERT_TRUE(image.Load(source, nullptr)) << image.m_strStatus;
    SCOPED_TRACE(std::to_string(image.m_nWidth) + " x " + std::to_string(image.m_nHeight));
    // A fatal assertion in the helper returns only from the helper, so the loop still goes on to
    // the next picture.
    ExpectSamePixels(image);
  }
  for (const std::string& name : ExampleNames()) {
    SCOPED_TRACE(name);
    atlo::CAtloImage image;
    ASSERT_TRUE(image.Load(name.c_str(), nullptr)) << image.m_strStatus;
    ExpectSamePixels(image);
  }
}

#endif  // ATLO_HAVE_PNG

// GTEST_SKIP returns from this function only. A test that calls it must check IsSkipped() and
// return by itself.
void SkipWithoutPng() {
  if (!atlo::PngSupported()) GTEST_SKIP() << "this build has no PNG support";
}

// The reports are the BMP save's, the scan lines counted in the PNG's order;
// the levels trade size for time, and one level always gives the same bytes.
TEST(Png, ReportsAndLevels) {
  SkipWithoutPng();
  if (IsSkipped()) return;
  const std::string name = ExampleNames()[1];
  atlo::CAtloImage image;
  ASSERT_TRUE(image.Load(name.c_str(), nullptr));
  atlo::CallOptions options;
  options.progress = testing_support::RecordProgress;
  atlo::MemorySink bmp;
  // The recorder is shared by all saves, so it is cleared before each one; otherwise the PNG's
  // reports would be appended to the BMP's.
  testing_support::ClearRecorded();
  ASSERT_TRUE(atlo::SaveBmp(image, bmp, options));
  const std::string bmp_reports = testing_support::Recorded();
  atlo::MemorySink png;
  testing_support::ClearRecorded();
  ASSERT_TRUE(atlo::SavePng(image, png, options));
  EXPECT_EQ(testing_support::Recorded(), bmp_reports);
  EXPECT_EQ(image.m_strStatus, "OK");

  // The first save named no level and had a progress callback. Equal bytes show that the level
  // defaults to PNG_LEVEL_DEFAULT and that reporting doesn't alter the output.
  EXPECT_EQ(png.bytes(), Png(image, atlo::PNG_LEVEL_DEFAULT));
  EXPECT_EQ(atlo::PngSize(image), png.bytes().size());
  EXPECT_LT(Png(image, atlo::PNG_LEVEL_MAX).size(), Png(image, 0).size());
  EXPECT_GT(Png(image, 0).size(), bmp.bytes().size() / 2);  // stored: every pixel is there
}

// Refusals change only the status, with the PNG's ids; a sink that fails
// fails the save as it fails the BMP's and leaves the image empty.
TEST(Png, RefusalsAndFailures) {
  SkipWithoutPng();
  if (IsSkipped()) return;
  atlo::CAtloImage image;
  atlo::MemorySink sink;
  EXPECT_FALSE(atlo::SavePng(image, sink, atlo::CallOptions{}));
  EXPECT_EQ(image.m_nStatusId, atlo::IDS_ERR_PNG_NO_IMAGE);
  EXPECT_EQ(image.m_strStatus, "Atlo has no image, can't save to PNG.");
  EXPECT_EQ(atlo::PngSize(image), 0u);

  const Bytes picture = Pictures()[1];
  atlo::MemorySource source(picture.data(), picture.size());
  ASSERT_TRUE(image.Load(source, nullptr));
  // One refused level below zero and one above. The size query has no error return of its own and
  // answers 0 for them.
  for (const int level : {-2, 10}) {
    EXPECT_FALSE(atlo::SavePng(image, sink, atlo::CallOptions{}, level));
    EXPECT_EQ(image.m_nStatusId, atlo::IDS_ERR_ARGUMENT);
    EXPECT_EQ(atlo::PngSize(image, level), 0u);
  }
  // The loaded font has 8 lines, so 33 makes the fields disagree with the data. The refusal keeps
  // the picture, and putting 8 back is enough to make it usable for the failing save below.
  image.m_nFontHeight = 33;
  EXPECT_FALSE(atlo::SavePng(image, sink, atlo::CallOptions{}));
  EXPECT_EQ(image.m_nStatusId, atlo::IDS_ERR_PNG_INCONSISTENT);
  image.m_nFontHeight = 8;
  EXPECT_EQ(image.m_nWidth, 3);

  const testing_support::TempDir dir;
  // The folder doesn't exist, so the file can't be created. The save gets as far as its first
  // report and then reports the error, with no scan lines between.
  atlo::FileSink missing(dir.File("no/such/folder/out.png"));
  testing_support::ClearRecorded();
  atlo::CallOptions options;
  options.progress = testing_support::RecordProgress;
  EXPECT_FALSE(atlo::SavePng(image, missing, options));
  EXPECT_EQ(image.m_nStatusId, atlo::IDS_ERR_FILE);
  EXPECT_EQ(testing_support::Recorded(), "PT0:Create PT100:ERROR D");
  EXPECT_EQ(image.m_nWidth, 0);
}

// C: the size query, memory, callback and buffer give the same bytes; a
// buffer too small fails as an argument and keeps the picture; a failing
// callback and a cancelling report fail as the BMP's calls do.
TEST(Png, CCallsKeepTheBmpContracts) {
  // Here the skip stands in the test body itself and ends the test, so no IsSkipped() check is
  // needed.
  if (atlo_png_supported() == 0) GTEST_SKIP() << "this build has no PNG support";
  const Bytes picture = Pictures()[2];
  const Image image(atlo_image_new());
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  void* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(atlo_image_save_png_memory(image.get(), ATLO_PNG_LEVEL_DEFAULT, &data, &size, nullptr, nullptr), 1);
  // The library allocated this memory and the caller owns it. The bytes are copied first, then
  // released with atlo_free.
  const Bytes expected(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  atlo_free(data);
  EXPECT_EQ(atlo_image_png_size(image.get(), ATLO_PNG_LEVEL_DEFAULT), expected.size());

  Bytes written_bytes;
  // The lambda captures nothing, so it converts to a C function pointer; its state comes in
  // through user. It appends, so the output may arrive in any number of pieces, and returning 0
  // lets the save go on.
  const auto write = [](void* user, const void* bytes, size_t count) {
    auto* to = static_cast<Bytes*>(user);
    to->insert(to->end(), static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + count);
    return 0;
  };
  ASSERT_EQ(atlo_image_save_png_write(image.get(), ATLO_PNG_LEVEL_DEFAULT, write, &written_bytes), 1);
  EXPECT_EQ(written_bytes, expected);

  Bytes buffer(expected.size(), 0);
  // Starts at a value other than 0, so that the 0 expected below proves the refused call set it.
  size_t written = 9;
  EXPECT_EQ(atlo_image_save_png_buffer(image.get(), ATLO_PNG_LEVEL_DEFAULT, buffer.data(), buffer.size() - 1, &written),
            0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_ARGUMENT);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(atlo_image_width(image.get()), 7);  // kept
  ASSERT_EQ(atlo_image_save_png_buffer(image.get(), ATLO_PNG_LEVEL_DEFAULT, buffer.data(), buffer.size(), &written), 1);
  EXPECT_EQ(written, expected.size());
  EXPECT_EQ(buffer, expected);
  EXPECT_EQ(atlo_image_save_png_buffer(image.get(), 12, buffer.data(), buffer.size(), &written), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_ARGUMENT);

  // Cancelled at its fourth report, a save to a file leaves no file.
  const testing_support::TempDir dir;
  const std::string output = dir.File("out.png");
  int reports = 0;
  const auto cancel = [](void* user, uint32_t, int32_t, const char*, int32_t, int32_t) {
    // Returns non-zero, which cancels, at exactly the fourth call. The count lives in reports,
    // which must outlive the callback's registration.
    return ++*static_cast<int*>(user) == 4 ? 1 : 0;
  };
  ASSERT_EQ(atlo_image_set_report(image.get(), cancel, &reports), 1);
  EXPECT_EQ(atlo_image_save_png_file(image.get(), output.c_str(), ATLO_PNG_LEVEL_FAST, nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_CANCELLED);
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(atlo_image_width(image.get()), 0);

  // Unregisters the callback, so the calls below no longer reach the counter. The picture has to
  // be loaded again because the cancelled save emptied the image.
  ASSERT_EQ(atlo_image_set_report(image.get(), nullptr, nullptr), 1);
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  ASSERT_EQ(atlo_image_save_png_file(image.get(), output.c_str(), ATLO_PNG_LEVEL_DEFAULT, nullptr, nullptr), 1);
  EXPECT_EQ(std::filesystem::file_size(output), expected.size());
  // Any piece is refused with a non-zero result. Unlike a buffer that is too small, this fails a
  // save already under way, and the image ends up empty.
  const auto failing = [](void*, const void*, size_t) { return 1; };
  EXPECT_EQ(atlo_image_save_png_write(image.get(), ATLO_PNG_LEVEL_DEFAULT, failing, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_WRITE_CALLBACK);
  EXPECT_EQ(atlo_image_width(image.get()), 0);
}

// Without libspng every PNG call fails with its own id, whatever else is
// wrong, and nothing is written.
TEST(Png, WithoutSupportEveryCallFailsWithItsId) {
  if (atlo_png_supported() != 0) GTEST_SKIP() << "this build has PNG support";
  const Bytes picture = Pictures()[1];
  const Image image(atlo_image_new());
  ASSERT_EQ(atlo_image_load_memory(image.get(), picture.data(), picture.size(), nullptr, nullptr), 1);
  const testing_support::TempDir dir;
  const std::string output = dir.File("out.png");
  // Starts as null and is checked at the end, which shows that the failed memory save handed out
  // nothing to free.
  void* data = nullptr;
  size_t size = 0;
  // Far more than a picture of 24 x 16 pixels needs, so the buffer's size can't be the reason for
  // the failure.
  Bytes buffer(100000);
  EXPECT_EQ(atlo_image_save_png_file(image.get(), output.c_str(), ATLO_PNG_LEVEL_DEFAULT, nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_NO_PNG_SUPPORT);
  EXPECT_STREQ(atlo_image_status_text(image.get()), "This build of the library has no PNG support.");
  EXPECT_EQ(atlo_image_save_png_memory(image.get(), 3, &data, &size, nullptr, nullptr), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_NO_PNG_SUPPORT);
  EXPECT_EQ(atlo_image_save_png_buffer(image.get(), 3, buffer.data(), buffer.size(), &size), 0);
  EXPECT_EQ(atlo_image_status_id(image.get()), ATLO_MSG_ERR_NO_PNG_SUPPORT);
  EXPECT_EQ(atlo_image_png_size(image.get(), ATLO_PNG_LEVEL_DEFAULT), 0u);
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(std::filesystem::exists(output));
  // The calls are refused before they touch the picture, so it stays loaded, as after a bad
  // argument.
  EXPECT_EQ(atlo_image_width(image.get()), 3);
}

}  // namespace
