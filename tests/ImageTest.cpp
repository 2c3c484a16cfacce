/*
 * Checks the state a fresh or reset image must have, then spot-checks the built-in palette and
 * font it falls back on. Both image tests share one helper for the default state, so construction
 * and Reset are held to the same standard. The palette and font tests read the global tables
 * directly and need no image.
 */
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace atlo;

namespace {

// The status text is left out because the callers differ: it is empty on a new image but must
// survive a reset.
void ExpectDefaults(const CAtloImage& image) {
  EXPECT_TRUE(image.m_Rows.empty());
  EXPECT_EQ(image.m_nWidth, 0);
  EXPECT_EQ(image.m_nHeight, 0);
  EXPECT_EQ(image.m_Palette, g_DefaultPalette);
  EXPECT_TRUE(image.m_bDefaultPalette);
  EXPECT_TRUE(image.m_bBlink);
  // Compares addresses, so a copy of the default font would fail even with equal bytes.
  EXPECT_EQ(image.m_pFont.get(), g_DefaultFont);
  EXPECT_FALSE(image.m_pFont.IsOwned());
  EXPECT_EQ(image.m_nFontHeight, 16);
  EXPECT_FALSE(image.m_b512Chars);
  EXPECT_TRUE(image.m_bDefaultFont);
}

TEST(Image, NewImageHoldsTheDefaultsAndAnEmptyStatus) {
  CAtloImage image;
  ExpectDefaults(image);
  EXPECT_EQ(image.GetStatusText(), "");
}

TEST(Image, ResetFreesRowsAndFontButKeepsTheStatus) {
  CAtloImage image;
  image.m_nWidth = 2;
  image.m_nHeight = 1;
  image.m_Rows.push_back(std::make_unique<TextCell[]>(2));
  image.m_Palette[3] = 0x123456;
  image.m_bDefaultPalette = false;
  image.m_bBlink = false;
  // 512 glyphs of 8 lines take 4096 bytes, in keeping with the height and 512-glyph flag set
  // below.
  std::memset(image.m_pFont.Allocate(8 * 512), 0xAB, 8 * 512);
  image.m_nFontHeight = 8;
  image.m_b512Chars = true;
  image.m_bDefaultFont = false;
  image.m_strStatus = "kept";

  image.Reset();
  ExpectDefaults(image);
  image.Reset();  // a second reset frees nothing twice
  ExpectDefaults(image);
  EXPECT_EQ(image.GetStatusText(), "kept");
}

TEST(Palette, IsTheStandardTextModePaletteWithBrown) {
  EXPECT_EQ(g_DefaultPalette[0], 0x000000u);
  // Red is the low byte: 0x0055AA splits into blue 0x00, green 0x55, red 0xAA.
  EXPECT_EQ(g_DefaultPalette[6], 0x0055AAu);  // red 170, green 85: brown
  EXPECT_EQ(g_DefaultPalette[7], 0xAAAAAAu);
  EXPECT_EQ(g_DefaultPalette[9], 0xFF5555u);
  EXPECT_EQ(g_DefaultPalette[14], 0x55FFFFu);
  EXPECT_EQ(g_DefaultPalette[15], 0xFFFFFFu);
}

// Glyphs are 16 bytes each, so 0x41 spans bytes 1040 to 1055; g must stay below 256, as nothing
// checks it.
std::vector<std::uint8_t> Glyph(unsigned g) { return {g_DefaultFont + g * 16, g_DefaultFont + g * 16 + 16}; }

TEST(Font, TellingGlyphsMatchTheVgaFont) {
  using G = std::vector<std::uint8_t>;
  EXPECT_EQ(Glyph(0x01), (G{0, 0, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD, 0x99, 0x81, 0x81, 0x7E, 0, 0, 0, 0}));
  EXPECT_EQ(Glyph(0x41), (G{0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}));
  EXPECT_EQ(Glyph(0xB1),
            (G{0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}));
  EXPECT_EQ(Glyph(0xDB), G(16, 0xFF));
  G half(16, 0);
  for (std::size_t s = 7; s < 16; ++s) half[s] = 0xFF;
  EXPECT_EQ(Glyph(0xDC), half);
  // An 8-dot form, not the 9-dot one the VGA widens for 9-pixel cells.
  EXPECT_EQ(Glyph(0x4D), (G{0, 0, 0xC6, 0xEE, 0xFE, 0xFE, 0xD6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}));
}

TEST(Font, OnlyNulBlankAndFFAreEmpty) {
  std::vector<unsigned> empty;
  for (unsigned g = 0; g < 256; ++g)
    if (Glyph(g) == std::vector<std::uint8_t>(16, 0)) empty.push_back(g);
  EXPECT_EQ(empty, (std::vector<unsigned>{0x00, 0x20, 0xFF}));
}

}  // namespace
