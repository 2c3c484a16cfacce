#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ReferenceRender.h"
#include "formats/BmpRender.h"

using namespace atlo;

namespace {

using testing_support::ReferenceScanLine;

// Fills what a layout or a kernel is to overwrite.
constexpr std::uint8_t kPoison = 0xA5;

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

// The reference and every layout and kernel draw the cell's four bytes.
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
  const TextCell cell{c.ch, c.attr};
  const auto line = static_cast<std::size_t>(c.line);
  const std::vector<std::uint8_t> reference = ReferenceScanLine(image, &cell, 1, line);
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), c.bytes.begin())) << "the reference";
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  for (const auto& look_up : formats::AvailableLookups()) {
    for (const auto& transpose : formats::AvailableTransposes()) {
      std::vector<std::uint8_t> glyphs(font_height);
      std::uint32_t background = 0, difference = 0;
      formats::RowLayout(image, transpose.kernel, look_up.kernel)
          .LayOut(&cell, 1, glyphs.data(), &background, &difference);
      for (const auto& kernel : formats::AvailableKernels()) {
        std::array<std::uint8_t, 4> out{};
        kernel.kernel(glyphs.data() + line, &background, &difference, 1, out.data());
        EXPECT_EQ(out, c.bytes) << look_up.name << " look-up, " << transpose.name << " transpose, " << kernel.name
                                << " kernel";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Render, RenderCases,
    ::testing::Values(
        RenderCase{"LetterA", 0x41, 0x1E, false, true, 4, {0x1E, 0xE1, 0xEE, 0x11}},
        RenderCase{"BlinkBitDropped", 0x41, 0x9E, false, true, 4, {0x1E, 0xE1, 0xEE, 0x11}},
        RenderCase{"BrightBackground", 0x41, 0x9E, false, false, 4, {0x9E, 0xE9, 0xEE, 0x99}},
        RenderCase{"UpperBank", 0x10, 0x2B, true, true, 0, {0x22, 0x22, 0x33, 0x33}},
        RenderCase{"LowerBankWithoutBankBit", 0x10, 0x23, true, true, 0, {0x33, 0x33, 0x22, 0x22}},
        // The built-in font's '+' (glyph 0x2B), scan line 7: 7E.
        // Foreground 11, background 2.
        RenderCase{"BankBitIsAColourBitWithoutA512Font", 0x2B, 0x2B, false, true, 7, {0x2B, 0xBB, 0xBB, 0xB2}},
        RenderCase{"BackgroundSevenWhenBlinking", 0x20, 0xF0, false, true, 3, {0x77, 0x77, 0x77, 0x77}},
        RenderCase{"BackgroundFifteenWithoutBlink", 0x20, 0xF0, false, false, 3, {0xFF, 0xFF, 0xFF, 0xFF}},
        RenderCase{"FullGlyphByte", 0xDB, 0x1E, false, true, 9, {0xEE, 0xEE, 0xEE, 0xEE}},
        RenderCase{"EmptyGlyphByte", 0x00, 0x1E, false, true, 9, {0x11, 0x11, 0x11, 0x11}}),
    [](const auto& test) { return std::string(test.param.name); });

// Gives `image` a font of random glyphs and the other switches.
void RandomFont(CAtloImage& image, int font_height, bool wide, bool blink, std::mt19937& random) {
  const std::size_t glyph_count = wide ? 512 : 256;
  const std::size_t size = glyph_count * static_cast<std::size_t>(font_height);
  std::uint8_t* font = image.m_pFont.Allocate(size);
  for (std::size_t i = 0; i < size; ++i) font[i] = static_cast<std::uint8_t>(random());
  image.m_nFontHeight = font_height;
  image.m_b512Chars = wide;
  image.m_bDefaultFont = false;
  image.m_bBlink = blink;
}

// Every look-up, transpose and kernel the processor has, together, draw the
// reference's bytes: every font height from 1 to 32 with 256 and 512 glyphs,
// every width up to 70 (both sides of every vector's edge, and rows
// narrower than one block) and a few large ones, every scan line, into
// output at every alignment.
TEST(Render, EveryLayoutAndKernelMatchesTheReference) {
  std::vector<std::pair<formats::NamedLookup, formats::NamedTranspose>> layouts;
  for (const auto& l : formats::AvailableLookups()) {
    for (const auto& t : formats::AvailableTransposes()) layouts.emplace_back(l, t);
  }
  const auto kernels = formats::AvailableKernels();
  std::printf("look-ups:");
  for (const auto& l : formats::AvailableLookups()) std::printf(" %s", l.name);
  std::printf("; transposes:");
  for (const auto& t : formats::AvailableTransposes()) std::printf(" %s", t.name);
  std::printf("; kernels:");
  for (const auto& k : kernels) std::printf(" %s", k.name);
  const formats::ChosenKernels& chosen = formats::Chosen();
  std::printf("; chosen: %s, %s, %s\n", chosen.look_up.name, chosen.transpose.name, chosen.render.name);
  std::mt19937 random(7);
  for (int font_height = 1; font_height <= 32; ++font_height) {
    for (const bool wide : {false, true}) {
      CAtloImage image;
      RandomFont(image, font_height, wide, font_height % 2 == 0, random);
      std::vector<std::size_t> widths;
      for (std::size_t w = 1; w <= 70; ++w) widths.push_back(w);
      if (font_height == 1 || font_height == 8 || font_height == 16 || font_height == 17 || font_height == 32) {
        for (std::size_t w : {255u, 1000u, 4097u}) widths.push_back(w);
      }
      for (const std::size_t width : widths) {
        SCOPED_TRACE(testing::Message() << "font height " << font_height << ", 512 " << wide << ", width " << width);
        std::vector<TextCell> row(width);
        for (auto& cell : row)
          cell = TextCell{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
        std::vector<std::vector<std::uint8_t>> expected;
        for (std::size_t s = 0; s < static_cast<std::size_t>(font_height); ++s)
          expected.push_back(ReferenceScanLine(image, row.data(), width, s));
        for (const auto& [l, t] : layouts) {
          // Poisoned, so that a layout that leaves a byte unwritten shows.
          std::vector<std::uint8_t> glyphs(width * static_cast<std::size_t>(font_height), kPoison);
          std::vector<std::uint32_t> background(width, kPoison * 0x01010101u), difference(width, kPoison * 0x01010101u);
          formats::RowLayout(image, t.kernel, l.kernel)
              .LayOut(row.data(), width, glyphs.data(), background.data(), difference.data());
          std::vector<std::uint8_t> buffer(4 * width + 64);
          for (std::size_t s = 0; s < static_cast<std::size_t>(font_height); ++s) {
            for (const auto& k : kernels) {
              // Poisoned again before each kernel: an earlier kernel's bytes
              // would hide the ones a later kernel fails to write.
              std::fill(buffer.begin(), buffer.end(), kPoison);
              const std::size_t offset = s % 33;  // odd addresses too
              k.kernel(glyphs.data() + s * width, background.data(), difference.data(), width, buffer.data() + offset);
              const auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(offset);
              const auto end = begin + static_cast<std::ptrdiff_t>(4 * width);
              ASSERT_TRUE(std::equal(expected[s].begin(), expected[s].end(), begin))
                  << l.name << " look-up, " << t.name << " transpose, " << k.name << " kernel, scan line " << s;
              const auto untouched = [](std::uint8_t b) { return b == kPoison; };
              ASSERT_TRUE(std::all_of(buffer.begin(), begin, untouched) && std::all_of(end, buffer.end(), untouched))
                  << k.name << " kernel writes outside its scan line, scan line " << s;
            }
          }
        }
      }
    }
  }
}

// With no kernel forced, each family's choice is the best kernel this
// processor runs, by what the processor itself reports.
TEST(Render, TheBestKernelTheProcessorRunsIsChosen) {
#ifdef ATLO_FORCE_KERNEL
  GTEST_SKIP() << "the build forces the " ATLO_FORCE_KERNEL " kernel";
#else
  std::string render = "scalar";
  std::string transpose = "scalar";
  std::string look_up = "scalar";
#if defined(__x86_64__) || defined(_M_X64)
  transpose = "sse2";  // part of every x86-64 processor
  look_up = "sse2";
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  if (__builtin_cpu_supports("ssse3")) render = "ssse3";
  if (__builtin_cpu_supports("avx2")) {
    transpose = "avx2";
    if (__builtin_cpu_supports("ssse3")) render = "avx2";
  }
#endif
  EXPECT_EQ(formats::Chosen().render.name, render);
  EXPECT_EQ(formats::Chosen().transpose.name, transpose);
  EXPECT_EQ(formats::Chosen().look_up.name, look_up);
#endif
}

#ifdef ATLO_FORCE_KERNEL
// The build's forced kernel is the one a save uses wherever its family has
// it and the processor runs it; elsewhere the portable one stands in.
TEST(Render, TheForcedKernelIsChosen) {
  const std::string forced = ATLO_FORCE_KERNEL;
  auto expect = [&](const auto& runnable, const char* chosen) {
    bool runs = false;
    for (const auto& k : runnable) runs = runs || forced == k.name;
    if (runs) {
      EXPECT_EQ(chosen, forced);
    }
  };
  expect(formats::AvailableKernels(), formats::Chosen().render.name);
  expect(formats::AvailableTransposes(), formats::Chosen().transpose.name);
  expect(formats::AvailableLookups(), formats::Chosen().look_up.name);
  if (forced == "scalar") {
    EXPECT_EQ(formats::Chosen().render.kernel, formats::RenderScalar);
    EXPECT_EQ(formats::Chosen().transpose.kernel, formats::TransposeScalar);
    EXPECT_EQ(formats::Chosen().look_up.kernel, formats::LookUpCellsScalar);
  }
}
#endif

}  // namespace
