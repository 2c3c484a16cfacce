#include <gtest/gtest.h>

#include <array>

#include "formats/BmpRender.h"

namespace {

struct RenderCase {
  const char* name;
  std::uint8_t ch;
  std::uint8_t attr;
  bool custom_512_font;  // else the built-in font
  bool blink;
  std::int32_t line;
  std::array<std::uint8_t, 4> bytes;
};

void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class RenderCases : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderCases, DrawTheCellsFourBytes) {
  const RenderCase& c = GetParam();
  CAtloImage image;
  image.m_bBlink = c.blink;
  if (c.custom_512_font) {
    // One scan line per glyph: glyph 0x10 is F0, glyph 0x110 is 0F.
    std::uint8_t* font = image.m_pFont.Allocate(512);
    std::fill(font, font + 512, 0);
    font[0x10] = 0xF0;
    font[0x110] = 0x0F;
    image.m_nFontHeight = 1;
    image.m_b512Chars = true;
    image.m_bDefaultFont = false;
  }
  const formats::CellPaint paint = formats::PrepareCell(image, TextCell{c.ch, c.attr});
  std::array<std::uint8_t, 4> out{};
  formats::RenderScanLine(&paint, 1, c.line, out.data());
  EXPECT_EQ(out, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Render, RenderCases,
    ::testing::Values(RenderCase{"LetterA", 0x41, 0x1E, false, true, 4, {0x1E, 0xE1, 0xEE, 0x11}},
                      RenderCase{"BlinkBitDropped", 0x41, 0x9E, false, true, 4, {0x1E, 0xE1, 0xEE, 0x11}},
                      RenderCase{"BrightBackground", 0x41, 0x9E, false, false, 4, {0x9E, 0xE9, 0xEE, 0x99}},
                      RenderCase{"UpperBank", 0x10, 0x2B, true, true, 0, {0x22, 0x22, 0x33, 0x33}},
                      RenderCase{"LowerBankWithoutBankBit", 0x10, 0x23, true, true, 0, {0x33, 0x33, 0x22, 0x22}},
                      RenderCase{"BackgroundSevenWhenBlinking", 0x20, 0xF0, false, true, 3, {0x77, 0x77, 0x77, 0x77}},
                      RenderCase{"BackgroundFifteenWithoutBlink", 0x20, 0xF0, false, false, 3, {0xFF, 0xFF, 0xFF, 0xFF}},
                      RenderCase{"FullGlyphByte", 0xDB, 0x1E, false, true, 9, {0xEE, 0xEE, 0xEE, 0xEE}},
                      RenderCase{"EmptyGlyphByte", 0x00, 0x1E, false, true, 9, {0x11, 0x11, 0x11, 0x11}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Render, BankBitIsAColourBitWithoutA512Font) {
  CAtloImage image;  // built-in font: glyph 0x2B ('+') scan line 7 is 7E
  const formats::CellPaint paint = formats::PrepareCell(image, TextCell{0x2B, 0x2B});
  std::array<std::uint8_t, 4> out{};
  formats::RenderScanLine(&paint, 1, 7, out.data());
  EXPECT_EQ(out, (std::array<std::uint8_t, 4>{0x2B, 0xBB, 0xBB, 0xB2}));  // foreground 11, background 2
}

}  // namespace
