#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "formats/BmpRender.h"

using namespace atlo;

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
                      RenderCase{
                          "BackgroundFifteenWithoutBlink", 0x20, 0xF0, false, false, 3, {0xFF, 0xFF, 0xFF, 0xFF}},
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

// Every kernel the processor has gives the bytes of the reference loop, for
// every width up to 70 and a few large ones, every scan line of fonts of 1,
// 8, 16 and 32 lines with 256 and 512 glyphs, with blinking on and off, into
// output at every alignment.
TEST(Render, EveryKernelMatchesTheReference) {
  const auto kernels = formats::AvailableKernels();
  std::printf("kernels:");
  for (const auto& k : kernels) std::printf(" %s", k.name);
  std::printf("\n");
  std::mt19937 random(7);
  std::vector<std::size_t> widths;
  for (std::size_t w = 1; w <= 70; ++w) widths.push_back(w);
  for (std::size_t w : {255u, 1000u, 4097u}) widths.push_back(w);
  for (const int font_height : {1, 8, 16, 32}) {
    for (const bool wide : {false, true}) {
      for (const bool blink : {false, true}) {
        CAtloImage image;
        const std::size_t glyph_count = wide ? 512 : 256;
        std::uint8_t* font = image.m_pFont.Allocate(glyph_count * static_cast<std::size_t>(font_height));
        for (std::size_t i = 0; i < glyph_count * static_cast<std::size_t>(font_height); ++i) {
          font[i] = static_cast<std::uint8_t>(random());
        }
        image.m_nFontHeight = font_height;
        image.m_b512Chars = wide;
        image.m_bDefaultFont = false;
        image.m_bBlink = blink;
        for (const std::size_t width : widths) {
          SCOPED_TRACE(testing::Message() << "font height " << font_height << ", 512 " << wide << ", blink " << blink
                                          << ", width " << width);
          std::vector<TextCell> row(width);
          for (auto& cell : row)
            cell = TextCell{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
          std::vector<formats::CellPaint> cells(width);
          for (std::size_t x = 0; x < width; ++x) cells[x] = formats::PrepareCell(image, row[x]);
          std::vector<std::uint8_t> glyphs(width * static_cast<std::size_t>(font_height));
          std::vector<std::uint32_t> background(width), difference(width);
          formats::LayOutRow(image, formats::MakeAttributeTable(image), row.data(), width, glyphs.data(),
                             background.data(), difference.data());
          std::vector<std::uint8_t> expected(4 * width), buffer(4 * width + 64);
          for (std::int32_t s = 0; s < font_height; ++s) {
            formats::RenderScanLine(cells.data(), width, s, expected.data());
            for (const auto& k : kernels) {
              const std::size_t offset = static_cast<std::size_t>(s) % 33;  // odd addresses too
              k.kernel(glyphs.data() + static_cast<std::size_t>(s) * width, background.data(), difference.data(), width,
                       buffer.data() + offset);
              ASSERT_TRUE(
                  std::equal(expected.begin(), expected.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset)))
                  << k.name << ", scan line " << s;
            }
          }
        }
      }
    }
  }
}

// Every cell look-up gives the scalar one's offsets and colour patterns, for
// every attribute and character in fonts with and without a second bank.
TEST(Render, EveryCellLookupMatchesTheScalarOne) {
  std::mt19937 random(11);
  for (const bool wide : {false, true}) {
    for (const bool blink : {false, true}) {
      CAtloImage image;
      std::uint8_t* font = image.m_pFont.Allocate(512 * 32);
      std::fill(font, font + 512 * 32, 0);
      image.m_nFontHeight = 32;
      image.m_b512Chars = wide;
      image.m_bDefaultFont = false;
      image.m_bBlink = blink;
      const formats::AttributeTable table = formats::MakeAttributeTable(image);
      for (int round = 0; round < 64; ++round) {
        TextCell cells[16];
        for (auto& cell : cells)
          cell = TextCell{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
        std::uint32_t want[3][16], got[3][16];
        formats::LookUpCellsScalar(table, cells, 32, want[0], want[1], want[2]);
        for (const auto& lookup : formats::AvailableLookups()) {
          lookup.kernel(table, cells, 32, got[0], got[1], got[2]);
          ASSERT_EQ(std::memcmp(want, got, sizeof want), 0) << lookup.name;
        }
      }
    }
  }
}

}  // namespace
