/*
 * Builds Atlo files as byte vectors, loads them into a CAtloImage and compares the image, the
 * status text and the progress reports with exact expectations. Nearly everything goes through
 * LoadBytes, which reads from memory; two tests load by file name instead. The reports collect in
 * a recorder shared by the tests, so it has to be cleared before a load whose reports are
 * compared. Two rules run through the cases: a load starts from the defaults whatever the image
 * held before, and a failed load leaves the image empty. Several tests therefore load more than
 * once into the same image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "AtloBuilder.h"
#include "Recorder.h"
#include "RunPictures.h"
#include "SystemTexts.h"
#include "TempDir.h"
#include "TestFiles.h"

using namespace atlo;

namespace {

using namespace testing_support;

// Clears the recorder first, so that Recorded() afterwards holds the reports of this load alone.
// With a null `progress` nothing is recorded. The source lives only for the call.
bool LoadBytes(CAtloImage& image, const Bytes& bytes, ProgressProc progress = RecordProgress) {
  ClearRecorded();
  MemorySource source(bytes.data(), bytes.size());
  return image.Load(source, progress);
}

// Spoils the middle (green) component of one entry, counted from 0: entry 4 has its components in
// palette bytes 12 to 14, and byte 13 is replaced. The entries before it stay valid, so the reader
// gets as far as the bad one.
Bytes WithPalette(Bytes header, std::size_t bad_entry, std::uint8_t bad_value) {
  Bytes palette = PaletteBlock();
  palette[3 * bad_entry + 1] = bad_value;
  return Append(header, palette);
}

// `status` also decides the expected return value: Load must succeed exactly when it is IDS_OK.
// `reports` is the complete report sequence, so an extra, missing or reordered report fails the
// case.
struct LoadCase {
  const char* name;
  Bytes bytes;
  unsigned status;  // message id
  const char* reports;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadCases : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadCases, GiveTheResultStatusAndReports) {
  const LoadCase& c = GetParam();
  CAtloImage image;
  const bool ok = LoadBytes(image, c.bytes);
  EXPECT_EQ(ok, c.status == IDS_OK);
  EXPECT_EQ(image.GetStatusText(), MessageText(c.status));
  EXPECT_EQ(Recorded(), c.reports);
  // A failed load must not leave half a picture behind: size, rows, font and palette are back at
  // the defaults, even where the header was accepted before the error.
  if (!ok) {
    EXPECT_EQ(image.m_nWidth, 0);
    EXPECT_TRUE(image.m_Rows.empty());
    EXPECT_TRUE(image.m_bDefaultFont);
    EXPECT_EQ(image.m_Palette, g_DefaultPalette);
  }
}

// P is the share of the file read so far. It is 100 here because these files end within the header
// or with it, and an empty file counts as fully read too.
const char* const kHeaderFail = "PT0:Open T:Header P100 PT100:ERROR D";
// The header is 11 bytes of 59, hence P18. P100 comes before the first count because the palette
// block is read whole before its entries are checked. Counts start at 1, so C5 belongs to the
// refused entry 4.
const char* const kPaletteEntry4 = "PT0:Open T:Header P18 T:Palette P100 C1/16 C2/16 C3/16 C4/16 C5/16 PT100:ERROR D";

// Cases with two faults pin the order of the checks: font height 0 with flag 0x20 must give the
// font size error, and height 8 with the 512 flag but no font must name the height. In a run byte
// the low six bits hold the length less one, so 0xC3 is a run of 4 in a row of 3, and 0x01 is a
// run of 2 in a row of 1. Both must be refused rather than wrapped into the next row.
INSTANTIATE_TEST_SUITE_P(
    Reader, LoadCases,
    ::testing::Values(
        LoadCase{"NoImageNoBlocks", AtloHeader(0, 0, 16, 0), IDS_OK, "PT0:Open T:Header P100 PT100:Close D"},
        LoadCase{"IdInLowerCase", Bytes{'a', 't', 'l', 'o', 0x1A, 0, 0, 0, 0, 16, 0}, IDS_ERR_ID_MISMATCH, kHeaderFail},
        LoadCase{"IdWithout1A", Bytes{'A', 'T', 'L', 'O', 0x1B, 0, 0, 0, 0, 16, 0}, IDS_ERR_ID_MISMATCH, kHeaderFail},
        LoadCase{"WidthWithoutHeight", AtloHeader(5, 0, 16, 0), IDS_ERR_DIMENSIONS, kHeaderFail},
        LoadCase{"HeightWithoutWidth", AtloHeader(0, 5, 16, 0), IDS_ERR_DIMENSIONS, kHeaderFail},
        LoadCase{"FontHeightZeroBeforeFlags", AtloHeader(0, 0, 0, 0x20), IDS_ERR_FONT_SIZE, kHeaderFail},
        LoadCase{"FontHeight33", AtloHeader(0, 0, 33, FLAG_FONT), IDS_ERR_FONT_SIZE, kHeaderFail},
        LoadCase{"ReservedFlag", AtloHeader(0, 0, 16, 0x80), IDS_ERR_FLAGS, kHeaderFail},
        LoadCase{"HeightEightNeedsFont", AtloHeader(0, 0, 8, 0), IDS_ERR_FONT_HEIGHT_NEEDS_FONT, kHeaderFail},
        LoadCase{"HeightBeforeBank", AtloHeader(0, 0, 8, FLAG_512_CHARS), IDS_ERR_FONT_HEIGHT_NEEDS_FONT, kHeaderFail},
        LoadCase{"BankNeedsFont", AtloHeader(0, 0, 16, FLAG_512_CHARS), IDS_ERR_512_NEEDS_FONT, kHeaderFail},
        LoadCase{"PaletteComponent64", WithPalette(AtloHeader(0, 0, 16, FLAG_PALETTE), 4, 64), IDS_ERR_PALETTE_VALUE,
                 kPaletteEntry4},
        LoadCase{"RunPastRowEnd", Concat({AtloHeader(3, 1, 16, FLAG_COMPRESSED), {0xC3, 0x41, 0x07}}),
                 IDS_ERR_LINE_OVERRUN, "PT0:Open T:Header P78 T:Image (compressed) C1/1 PT100:ERROR D"},
        LoadCase{"WidthOneRunOfTwo", Concat({AtloHeader(1, 2, 16, FLAG_COMPRESSED), {0x01, 0x41, 0x07, 0x07}}),
                 IDS_ERR_LINE_OVERRUN, "PT0:Open T:Header P73 T:Image (compressed) C1/2 PT100:ERROR D"},
        LoadCase{"ShortId", Bytes{'A', 'T', 'L'}, IDS_ERR_ID_MISMATCH, kHeaderFail},
        LoadCase{"IdThenEnd", Bytes{'A', 'T', 'L', 'O', 0x1A, 1}, IDS_ERR_TRUNCATED, kHeaderFail},
        LoadCase{"EmptyFile", Bytes{}, IDS_ERR_ID_MISMATCH, kHeaderFail},
        LoadCase{"PlainRowCutShort", Concat({AtloHeader(2, 2, 16, 0), {0x41, 0x07, 0x42, 0x07, 0x43}}),
                 IDS_ERR_TRUNCATED, "PT0:Open T:Header P68 T:Image C1/2 P93 C2/2 PT100:ERROR D"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Reader, FullFileSendsEveryReportInOrder) {
  const Bytes bytes = Concat({AtloHeader(2, 2, 1, FLAG_PALETTE | FLAG_FONT),
                              PaletteBlock(),
                              FontBlock(1, 256),
                              {0x41, 0x07, 0x42, 0x17, 0x43, 0x27, 0x44, 0x37}});
  CAtloImage image;
  ASSERT_TRUE(LoadBytes(image, bytes));
  // The file has 11 + 48 + 256 + 8 = 323 bytes, and the percentages are cut, not rounded: 11/323
  // gives P3, 59/323 P18, 315/323 P97, and 319/323 after the first row P98.
  EXPECT_EQ(Recorded(),
            "PT0:Open T:Header P3 T:Palette P18 C1/16 C2/16 C3/16 C4/16 C5/16 C6/16 C7/16 C8/16 C9/16 C10/16 "
            "C11/16 C12/16 C13/16 C14/16 C15/16 C16/16 T:Font P97 T:Image C1/2 P98 C2/2 P100 PT100:Close D");
  EXPECT_EQ(image.GetStatusText(), "OK");
  EXPECT_EQ(image.m_nFontHeight, 1);
  EXPECT_FALSE(image.m_bDefaultFont);
  EXPECT_TRUE(image.m_pFont.IsOwned());
  EXPECT_EQ(image.m_pFont.get()[0x41], 0x41);
  EXPECT_FALSE(image.m_bDefaultPalette);
  // Entry 1 is stored as 1, 2, 3 on a scale of 0 to 63 and becomes 4, 8, 12 with red in the lowest
  // byte, so the word is 0x0C0804.
  EXPECT_EQ(image.m_Palette[1], (1u * 255 / 63) | (2u * 255 / 63) << 8 | (3u * 255 / 63) << 16);
  ASSERT_EQ(image.m_Rows.size(), 2u);
  EXPECT_EQ(image.m_Rows[1][1].m_Char, 0x44);
  EXPECT_EQ(image.m_Rows[1][1].m_Attr, 0x37);
  EXPECT_TRUE(image.m_bBlink);

  image.Reset();  // frees the loaded font
  EXPECT_EQ(image.m_pFont.get(), g_DefaultFont);
}

// The scaling is v * 255 / 63 in whole numbers. 32 gives 129.5 and must become 129, and 62 gives
// 250.95 and must become 250, so rounding to nearest would fail here; 63 must still reach 255.
TEST(Reader, ScalesPaletteComponentsDown) {
  const std::uint8_t in[] = {0, 1, 2, 10, 21, 31, 32, 42, 62, 63};
  const std::uint32_t out[] = {0, 4, 8, 40, 85, 125, 129, 170, 250, 255};
  Bytes palette(48, 0);
  for (std::size_t i = 0; i < 10; ++i) palette[3 * i] = in[i];  // red of entries 0..9
  CAtloImage image;
  ASSERT_TRUE(LoadBytes(image, Concat({AtloHeader(0, 0, 16, FLAG_PALETTE), palette}), nullptr));
  // Green and blue are zero, so the whole palette word equals the scaled red component.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(image.m_Palette[i], out[i]) << "component " << int(in[i]);
}

// The state a callback sees while a palette entry is refused.
CAtloImage* g_watched = nullptr;
// The starting values of this and the next variable differ from what the test expects, so a
// callback that never runs cannot pass.
std::uint32_t g_palette3_at_error = 0;
std::int32_t g_width_at_done = -1;
// One report can carry several kinds at once, so the bits are tested separately. The text is
// looked at only when its bit is set, since a std::string cannot be built from a null pointer.
void WatchFailure(CAtloImage* image, std::uint32_t kinds, std::int32_t, const char* text, std::int32_t, std::int32_t) {
  if ((kinds & PROGRESS_TEXT) && std::string(text) == "ERROR") g_palette3_at_error = image->m_Palette[3];
  if (kinds & PROGRESS_DONE) g_width_at_done = image->m_nWidth;
}

// The order matters to callbacks: at "ERROR" the image still holds what was read, and by the final
// report it is reset. Entry 3 (3, 4, 5) was already scaled to 12, 16, 20 when entry 4 was refused.
// The header's width of 4 and its no-blink flag must be gone afterwards.
TEST(Reader, FailureReportsTheFilledImageThenResetsIt) {
  CAtloImage image;
  g_watched = &image;
  ASSERT_FALSE(LoadBytes(image, WithPalette(AtloHeader(4, 1, 16, FLAG_PALETTE | FLAG_NO_BLINK), 4, 64), WatchFailure));
  EXPECT_EQ(g_palette3_at_error, 3u * 255 / 63 | (4u * 255 / 63) << 8 | (5u * 255 / 63) << 16);
  EXPECT_EQ(g_width_at_done, 0);
  EXPECT_TRUE(image.m_bBlink);
}

// The top two bits of a run byte choose the type: 00 literal, 01 one character with many
// attributes, 10 one attribute with many characters, 11 both repeated. The low six bits are the
// length less one, so 0x42 is a character run of 3 and takes one character byte and three
// attribute bytes.
TEST(Reader, DecodesAllFourRunTypes) {
  // The worked row: RUN_CHAR 41 x3 with 07 0F 1E, then RUN_BOTH (20, 07) x2;
  // then a row of RUN_LITERAL (61, 01) (62, 02) and RUN_ATTR 4F over 63 64 65.
  const Bytes bytes = Concat({AtloHeader(5, 2, 16, FLAG_COMPRESSED),
                              {0x42, 0x41, 0x07, 0x0F, 0x1E, 0xC1, 0x20, 0x07},
                              {0x01, 0x61, 0x01, 0x62, 0x02, 0x82, 0x4F, 0x63, 0x64, 0x65}});
  CAtloImage image;
  ASSERT_TRUE(LoadBytes(image, bytes));
  // The 5 must match the width in the header above, as the row itself is not asked for its length.
  auto cells = [&](std::size_t r) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t x = 0; x < 5; ++x) out.emplace_back(image.m_Rows[r][x].m_Char, image.m_Rows[r][x].m_Attr);
    return out;
  };
  using C = std::vector<std::pair<int, int>>;
  EXPECT_EQ(cells(0), (C{{0x41, 0x07}, {0x41, 0x0F}, {0x41, 0x1E}, {0x20, 0x07}, {0x20, 0x07}}));
  EXPECT_EQ(cells(1), (C{{0x61, 0x01}, {0x62, 0x02}, {0x63, 0x4F}, {0x64, 0x4F}, {0x65, 0x4F}}));
}

// 0xFF is a run of both with the largest length, 63 + 1 = 64 cells, which fills the only row. The
// three bytes after it would start another run if they were decoded, but reading stops once the
// last row is complete.
TEST(Reader, LongestRunFillsItsRowExactlyAndTrailingBytesAreIgnored) {
  const Bytes bytes = Concat({AtloHeader(64, 1, 8, FLAG_COMPRESSED | FLAG_FONT | FLAG_512_CHARS),
                              FontBlock(8, 512),
                              {0xFF, 0xDB, 0x4E},
                              {0xFF, 0xFF, 0xFF}});
  CAtloImage image;
  ASSERT_TRUE(LoadBytes(image, bytes, nullptr));
  EXPECT_TRUE(image.m_b512Chars);
  for (std::size_t x = 0; x < 64; ++x) {
    EXPECT_EQ(image.m_Rows[0][x].m_Char, 0xDB);
    EXPECT_EQ(image.m_Rows[0][x].m_Attr, 0x4E);
  }
}

// Every prefix of every good file in one table, the committed examples among
// them, fails as a truncated file (or, under 5 bytes, as no Atlo file), with
// the image emptied and "ERROR" reported last.
TEST(Reader, EveryCutOfAGoodFileFails) {
  std::vector<std::pair<std::string, Bytes>> fixtures = {
      {"palette, font and plain rows", Concat({AtloHeader(2, 2, 1, FLAG_PALETTE | FLAG_FONT),
                                               PaletteBlock(),
                                               FontBlock(1, 256),
                                               {0x41, 0x07, 0x42, 0x17, 0x43, 0x27, 0x44, 0x37}})},
      {"compressed rows of every run type", Concat({AtloHeader(5, 2, 16, FLAG_COMPRESSED),
                                                    {0x42, 0x41, 0x07, 0x0F, 0x1E, 0xC1, 0x20, 0x07},
                                                    {0x01, 0x61, 0x01, 0x62, 0x02, 0x82, 0x4F, 0x63, 0x64, 0x65}})},
  };
  for (const auto& entry : std::filesystem::directory_iterator(ATLOCONV_EXAMPLES)) {
    if (entry.path().extension() != ".at") continue;  // not examples/embed
    fixtures.emplace_back(entry.path().filename().string(), ReadFile(entry.path().string()));
  }
  for (const auto& [name, full] : fixtures) {
    SCOPED_TRACE(name);
    CAtloImage image;
    // Shows that the file is good, so that the failures below come from the cut alone. It also
    // fills the image, which makes the first check for an emptied image mean something.
    ASSERT_TRUE(LoadBytes(image, full, nullptr));
    // The full length is left out because it loads. A fixture with spare bytes after its last row
    // would break this loop, as a cut within them still loads.
    for (std::size_t length = 0; length < full.size(); ++length) {
      const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
      ASSERT_FALSE(LoadBytes(image, cut)) << "length " << length;
      EXPECT_EQ(image.GetStatusText(), MessageText(length < 5 ? IDS_ERR_ID_MISMATCH : IDS_ERR_TRUNCATED));
      EXPECT_EQ(image.m_nWidth, 0);
      const std::string reports = Recorded();
      // 13 is the length of "PT100:ERROR D". With fewer characters recorded, the subtraction would
      // wrap and substr would throw.
      EXPECT_EQ(reports.substr(reports.size() - 13), "PT100:ERROR D") << reports;
    }
  }
}

TEST(Reader, CompressedAndPlainFormsOfOnePictureLoadAlike) {
  // Runs of 1 to 64 cells, about 200 KiB compressed: several buffer refills.
  const TwinFiles twins = Twins(301, 700, 64, 7);
  CAtloImage compressed, plain;
  ASSERT_TRUE(LoadBytes(compressed, twins.compressed, nullptr)) << compressed.GetStatusText();
  ASSERT_TRUE(LoadBytes(plain, twins.plain, nullptr));
  // Compares whole rows as raw memory, 301 cells of two bytes, a character and an attribute.
  for (std::size_t r = 0; r < 700; ++r)
    ASSERT_EQ(std::memcmp(compressed.m_Rows[r].get(), plain.m_Rows[r].get(), 301 * 2), 0) << "row " << r;

  // Cut anywhere, a long file still fails cleanly.
  for (const std::size_t length :
       {std::size_t{5000}, std::size_t{65536}, std::size_t{65537}, twins.compressed.size() - 1}) {
    // The lengths 65536 and 65537 end exactly at 64 KiB and one byte past it; the last one lacks
    // just the final byte.
    const Bytes cut(twins.compressed.begin(), twins.compressed.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(LoadBytes(compressed, cut, nullptr));
    EXPECT_EQ(compressed.GetStatusText(), MessageText(IDS_ERR_TRUNCATED)) << length;
  }
}

TEST(Reader, OverrunFarFromTheEndOfTheFileIsRefused) {
  // Row 0 ends with a run one cell too long; plenty of bytes follow it.
  Bytes bytes = Concat({AtloHeader(10, 2, 16, FLAG_COMPRESSED), {0xC3, 0x41, 0x07, 0xC6, 0x42, 0x07}});
  // Appends in place. The 4096 bytes keep the end of the file far away, so the error can only be
  // the overrun: 0xC3 and 0xC6 give 4 + 7 = 11 cells in a row of 10.
  Append(bytes, Bytes(4096, 0xC0));
  CAtloImage image;
  EXPECT_FALSE(LoadBytes(image, bytes, nullptr));
  EXPECT_EQ(image.GetStatusText(), MessageText(IDS_ERR_LINE_OVERRUN));
}

TEST(Reader, EveryLoadStartsFromTheDefaults) {
  CAtloImage image;
  const Bytes full = Concat({AtloHeader(2, 1, 8, FLAG_PALETTE | FLAG_FONT | FLAG_NO_BLINK | FLAG_512_CHARS),
                             PaletteBlock(),
                             FontBlock(8, 512),
                             {1, 2, 3, 4}});
  const Bytes bare = AtloHeader(0, 0, 16, 0);
  ASSERT_TRUE(LoadBytes(image, full, nullptr));
  // The bare file has no blocks and no flags set, so a font, palette or switch left over from the
  // full file would show in the checks.
  ASSERT_TRUE(LoadBytes(image, bare, nullptr));  // after a success
  EXPECT_TRUE(image.m_bDefaultFont && image.m_bDefaultPalette && image.m_bBlink && !image.m_b512Chars);
  EXPECT_EQ(image.m_pFont.get(), g_DefaultFont);
  EXPECT_EQ(image.m_Palette, g_DefaultPalette);
  ASSERT_TRUE(LoadBytes(image, full, nullptr));
  // The full file is loaded again just before, so this failure also meets a filled image, and the
  // bare load after it must still find the defaults.
  ASSERT_FALSE(LoadBytes(image, Bytes{'A', 'T'}, nullptr));
  ASSERT_TRUE(LoadBytes(image, bare, nullptr));  // after a failure
  EXPECT_TRUE(image.m_bDefaultFont && image.m_bDefaultPalette && image.m_bBlink);
  EXPECT_EQ(image.GetStatusText(), "OK");
}

TEST(Reader, MissingFileNamesItAndLeavesAnEmptyImage) {
  TempDir dir;
  CAtloImage image;
  // Fills the image first, so that the empty image checked at the end is the work of the failed
  // open.
  ASSERT_TRUE(LoadBytes(image, Concat({AtloHeader(1, 1, 16, 0), {0x41, 0x07}})));
  const std::string name = dir.File("missing.at");
  // This load does not go through LoadBytes, so the reports of the one above have to be cleared by
  // hand.
  ClearRecorded();
  EXPECT_FALSE(image.Load(name.c_str(), RecordProgress));
  EXPECT_EQ(Recorded(), "PT0:Open PT100:ERROR D");
  EXPECT_EQ(image.GetStatusText(), "Cannot open \"" + name + "\": " + NoSuchFile() + ".");
  EXPECT_EQ(image.m_nWidth, 0);
  EXPECT_TRUE(image.m_Rows.empty());
}

// A picture no BMP can hold is read and checked to its end but keeps no
// cells: the dimensions are set, the rows are not, and the save refuses it
// for its size. The same rows with one too few are a picture like any other.
TEST(Reader, PictureNoBmpCanHoldKeepsNoCells) {
  // 65535 x 1025 cells of 16 scan lines: just over what a BMP can count.
  Bytes row;
  // A row is 1023 runs of 64 cells, 65472 in all, and one run of 63 (0xFE), which makes 65535.
  for (int i = 0; i < 1023; ++i) Append(row, {0xFF, 0x20, 0x07});
  Append(row, {0xFE, 0x20, 0x07});
  // A cell takes 4 bytes per scan line, so a line is 262140 bytes. 1025 rows of 16 lines need
  // 4299096000 bytes, more than a 32-bit size can hold; 1024 rows need 4294901760, which leaves
  // room for the BMP headers.
  for (const int height : {1025, 1024}) {
    SCOPED_TRACE(height);
    Bytes bytes = AtloHeader(65535, static_cast<unsigned>(height), 16, FLAG_COMPRESSED);
    for (int r = 0; r < height; ++r) Append(bytes, row);
    CAtloImage image;
    ASSERT_TRUE(LoadBytes(image, bytes, nullptr)) << image.GetStatusText();
    EXPECT_EQ(image.m_nWidth, 65535);
    EXPECT_EQ(image.m_nHeight, height);
    EXPECT_EQ(image.m_Rows.size(), height == 1025 ? 0u : 1024u);
    if (height == 1025) {
      MemorySink sink;
      EXPECT_FALSE(image.SaveBmp(sink, nullptr));
      EXPECT_EQ(image.GetStatusText(), MessageText(IDS_ERR_BMP_TOO_LARGE));
    }
    // A row that overruns is found even when no row is kept.
    bytes[bytes.size() - 3] = 0xFF;
    // The third byte from the end starts the last run of the last row. Changed from 0xFE to 0xFF,
    // it covers 64 cells where 63 are left, so the error comes only after everything before it was
    // decoded.
    EXPECT_FALSE(LoadBytes(image, bytes, nullptr));
    EXPECT_EQ(image.GetStatusText(), MessageText(IDS_ERR_LINE_OVERRUN));
  }
}

TEST(Reader, LoadsFromDisk) {
  TempDir dir;
  const std::string name = dir.File("two.at");
  WriteFile(name, Concat({AtloHeader(1, 1, 16, FLAG_NO_BLINK), {0x41, 0x9E}}));
  CAtloImage image;
  ASSERT_TRUE(image.Load(name.c_str(), nullptr));
  EXPECT_FALSE(image.m_bBlink);
  // The attribute is kept as stored, with its top bit set; the no-blink flag changes m_bBlink and
  // not the cells.
  EXPECT_EQ(image.m_Rows[0][0].m_Attr, 0x9E);
}

}  // namespace
