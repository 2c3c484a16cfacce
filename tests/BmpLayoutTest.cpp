// The BMP's layout, written to memory: the headers, the colour table and
// the scan lines, byte for byte, and the progress a save reports.
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "AtloBuilder.h"
#include "FilledImage.h"
#include "Recorder.h"

using namespace atlo;

namespace {

using namespace testing_support;

std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t Get16(const Bytes& b, std::size_t at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8; }

std::size_t CellOffset(int w, int h, int fh, int x, int r, int s) {
  return 118 + std::size_t(4 * w) * std::size_t((h - 1 - r) * fh + (fh - 1 - s)) + std::size_t(4 * x);
}

TEST(BmpLayout, SmallPictureWithItsOwnFontAndPaletteByteForByte) {
  // 3 x 2 cells, font height 2, 512 glyphs, no blinking, palette entry i is
  // 0x00BBGGRR = (i, 2i, 3i).
  CAtloImage image;
  Fill(image, 3, 2);
  image.m_Rows[1][2] = TextCell{0x05, 0x9A};  // upper bank glyph 0x105, fg 2, bg 9
  std::uint8_t* font = image.m_pFont.Allocate(2 * 512);
  for (int g = 0; g < 512; ++g) {
    font[2 * g] = static_cast<std::uint8_t>(g);       // top line: the glyph number
    font[2 * g + 1] = static_cast<std::uint8_t>(~g);  // bottom line: its complement
  }
  image.m_nFontHeight = 2;
  image.m_b512Chars = true;
  image.m_bBlink = false;
  image.m_bDefaultFont = false;
  for (std::uint32_t i = 0; i < 16; ++i) image.m_Palette[i] = i | (2 * i) << 8 | (3 * i) << 16;
  image.m_bDefaultPalette = false;

  MemorySink sink;
  ASSERT_TRUE(image.SaveBmp(sink, nullptr)) << image.GetStatusText();
  EXPECT_EQ(image.GetStatusText(), "OK");
  EXPECT_EQ(image.m_nWidth, 3);  // a successful save leaves the image alone

  const Bytes& bmp = sink.bytes();
  ASSERT_EQ(bmp.size(), 118u + 4 * 3 * 4);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Get32(bmp, 2), bmp.size());
  EXPECT_EQ(Get32(bmp, 6), 0u);  // both reserved fields
  EXPECT_EQ(Get32(bmp, 10), 118u);
  EXPECT_EQ(Get32(bmp, 14), 40u);
  EXPECT_EQ(Get32(bmp, 18), 24u);  // 8 pixels a cell
  EXPECT_EQ(Get32(bmp, 22), 4u);   // 2 rows of 2 scan lines, bottom-up
  EXPECT_EQ(Get16(bmp, 26), 1u);
  EXPECT_EQ(Get16(bmp, 28), 4u);
  EXPECT_EQ(Get32(bmp, 30), 0u);
  EXPECT_EQ(Get32(bmp, 34), 48u);
  EXPECT_EQ(Get32(bmp, 38), 2835u);
  EXPECT_EQ(Get32(bmp, 42), 2835u);
  EXPECT_EQ(Get32(bmp, 46), 16u);
  EXPECT_EQ(Get32(bmp, 50), 16u);
  for (std::size_t i = 0; i < 16; ++i) {
    const Bytes entry(bmp.begin() + 54 + 4 * long(i), bmp.begin() + 58 + 4 * long(i));
    EXPECT_EQ(entry, (Bytes{std::uint8_t(3 * i), std::uint8_t(2 * i), std::uint8_t(i), 0})) << "entry " << i;
  }
  auto cell = [&](int x, int r, int s) {
    const std::size_t at = CellOffset(3, 2, 2, x, r, s);
    return Bytes(bmp.begin() + long(at), bmp.begin() + long(at) + 4);
  };
  // Cell (0, 0): attribute 1E has the bank bit, so glyph 0x100 with fg 6 and
  // bg 1: top line 00 (all background), bottom FF (all foreground).
  EXPECT_EQ(cell(0, 0, 0), (Bytes{0x11, 0x11, 0x11, 0x11}));
  EXPECT_EQ(cell(0, 0, 1), (Bytes{0x66, 0x66, 0x66, 0x66}));
  // Cell (1, 1): character 2, attribute 1E: glyph 0x102.
  EXPECT_EQ(cell(1, 1, 0), (Bytes{0x11, 0x11, 0x11, 0x61}));
  // Cell (2, 0): glyph 0x102 again. Top line 02 = 0000 0010, bottom FD.
  EXPECT_EQ(cell(2, 0, 0), (Bytes{0x11, 0x11, 0x11, 0x61}));
  EXPECT_EQ(cell(2, 0, 1), (Bytes{0x66, 0x66, 0x66, 0x16}));
  // Cell (2, 1): glyph 0x105 = 0000 0101, fg 2, bg 9 (no blinking).
  EXPECT_EQ(cell(2, 1, 0), (Bytes{0x99, 0x99, 0x92, 0x92}));
  // The BMP begins with the bottom line of the last row.
  EXPECT_EQ(Bytes(bmp.begin() + 118, bmp.begin() + 122), cell(0, 1, 1));
}

TEST(BmpLayout, EightyByTwentyFiveSizesAndReports) {
  CAtloImage image;
  Fill(image, 80, 25);
  image.m_Rows[0][0] = TextCell{0x41, 0x1E};
  MemorySink sink;
  ClearRecorded();
  ASSERT_TRUE(image.SaveBmp(sink, RecordProgress));
  const Bytes& bmp = sink.bytes();
  EXPECT_EQ(bmp.size(), 128118u);
  EXPECT_EQ(Get32(bmp, 2), 128118u);
  EXPECT_EQ(Get32(bmp, 18), 640u);
  EXPECT_EQ(Get32(bmp, 22), 400u);
  EXPECT_EQ(Get32(bmp, 34), 128000u);
  // Scan line 4 of the top-left 'A'.
  EXPECT_EQ(Bytes(bmp.begin() + 126518, bmp.begin() + 126522), (Bytes{0x1E, 0xE1, 0xEE, 0x11}));
  // The colour table of the built-in palette: brown is 00 55 AA 00.
  EXPECT_EQ(Bytes(bmp.begin() + 54 + 24, bmp.begin() + 54 + 28), (Bytes{0x00, 0x55, 0xAA, 0x00}));

  std::string expected = "PT0:Create T:Header P5 T:Image";
  for (int n = 1; n <= 400; ++n)
    expected += " C" + std::to_string(n) + "/400 P" + std::to_string(5 + 95 * (n - 1) / 400);
  expected += " PT100:Close D";
  EXPECT_EQ(Recorded(), expected);
}

TEST(BmpLayout, OneCellOfOneLine) {
  CAtloImage image;
  Fill(image, 1, 1);
  std::uint8_t* font = image.m_pFont.Allocate(256);
  std::fill(font, font + 256, 0xFF);
  image.m_nFontHeight = 1;
  image.m_bDefaultFont = false;
  MemorySink sink;
  ClearRecorded();
  ASSERT_TRUE(image.SaveBmp(sink, RecordProgress));
  EXPECT_EQ(sink.bytes().size(), 122u);
  EXPECT_EQ(Recorded(), "PT0:Create T:Header P5 T:Image C1/1 P5 PT100:Close D");
}

}  // namespace
