/*
 * Tests saving a CAtloImage as a 4-bit BMP: the exact bytes of the file, the progress reports, and
 * what is left of the image and the folder when a save fails. Most tests build a picture with
 * Fill, adjust its public members, save it and read the file back through Get16, Get32 and
 * CellOffset. RecordProgress adds to a record that the tests share, so ClearRecorded must run
 * before a save whose reports are compared. Failures come in two kinds: a refusal reports nothing
 * and keeps the image, while a failure after the first report resets it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "AtloBuilder.h"
#include "Recorder.h"
#include "SystemTexts.h"
#include "TempDir.h"
#include "formats/BmpWriter.h"
#include "platform/FileError.h"
#include "platform/Files.h"

using namespace atlo;

namespace {

using namespace testing_support;

// Takes the lowest byte first, as BMP stores its numbers: 76 00 00 00 gives 118. The caller must
// make sure that `at + 3` lies inside `b`, since the vector's operator[] does not check it.
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
std::uint32_t Get16(const Bytes& b, std::size_t at) { return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8; }

// Fills `image` with a picture of `width` x `height` cells whose cell (x, r)
// is character x + r and attribute 0x1E.
void Fill(CAtloImage& image, int width, int height) {
  // Only size and cells are set here. Font, palette and flags stay as they are, so a new image
  // keeps its built-in font of 16 lines, and 25 rows save as 400 scan lines.
  image.m_nWidth = width;
  image.m_nHeight = height;
  image.m_Rows.clear();
  for (int r = 0; r < height; ++r) {
    image.m_Rows.push_back(std::make_unique<TextCell[]>(static_cast<std::size_t>(width)));
    for (int x = 0; x < width; ++x)
      image.m_Rows.back()[std::size_t(x)] = TextCell{static_cast<std::uint8_t>(x + r), 0x1E};
  }
}

std::size_t CellOffset(int w, int h, int fh, int x, int r, int s) {
  return 118 + std::size_t(4 * w) * std::size_t((h - 1 - r) * fh + (fh - 1 - s)) + std::size_t(4 * x);
}

TEST(Writer, SmallPictureWithItsOwnFontAndPaletteByteForByte) {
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
  // The three colour parts differ for each entry but 0, so a swap of red and blue would show in
  // the file. The largest, 3 * 15 = 45, still fits its byte.
  for (std::uint32_t i = 0; i < 16; ++i) image.m_Palette[i] = i | (2 * i) << 8 | (3 * i) << 16;
  image.m_bDefaultPalette = false;

  TempDir dir;
  const std::string name = dir.File("small.bmp");
  ASSERT_TRUE(image.SaveBmp(name.c_str(), nullptr)) << image.GetStatusText();
  EXPECT_EQ(image.GetStatusText(), "OK");
  EXPECT_EQ(image.m_nWidth, 3);  // a successful save leaves the image alone

  const Bytes bmp = ReadFile(name);
  // An ASSERT, because the reads below index into `bmp` and would run past the end of a shorter
  // file. The pixels take 4 bytes x 3 cells x 4 scan lines = 48.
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
    // The file stores a colour as blue, green, red and a zero byte, the reverse of the palette
    // value, whose lowest byte is red. Entry 5 is therefore 0F 0A 05 00.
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
  // The file begins with the bottom line of the last row.
  EXPECT_EQ(Bytes(bmp.begin() + 118, bmp.begin() + 122), cell(0, 1, 1));
}

TEST(Writer, EightyByTwentyFiveSizesAndReports) {
  CAtloImage image;
  Fill(image, 80, 25);
  image.m_Rows[0][0] = TextCell{0x41, 0x1E};
  TempDir dir;
  const std::string name = dir.File("screen.bmp");
  ClearRecorded();
  ASSERT_TRUE(image.SaveBmp(name.c_str(), RecordProgress));
  const Bytes bmp = ReadFile(name);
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

TEST(Writer, OneCellOfOneLine) {
  CAtloImage image;
  Fill(image, 1, 1);
  // One byte for each of the 256 glyphs, to go with the font height of 1 set below. A font too
  // small for its height would be refused as inconsistent.
  std::uint8_t* font = image.m_pFont.Allocate(256);
  std::fill(font, font + 256, 0xFF);
  image.m_nFontHeight = 1;
  image.m_bDefaultFont = false;
  TempDir dir;
  const std::string name = dir.File("one.bmp");
  ClearRecorded();
  ASSERT_TRUE(image.SaveBmp(name.c_str(), RecordProgress));
  EXPECT_EQ(ReadFile(name).size(), 122u);
  // With a single line the percentage has no steps between: it is 5 + 95 * 0 / 1 = 5, then 100 at
  // Close.
  EXPECT_EQ(Recorded(), "PT0:Create T:Header P5 T:Image C1/1 P5 PT100:Close D");
}

TEST(Writer, RefusalsSendNothingAndCreateNothing) {
  TempDir dir;
  const std::string name = dir.File("refused.bmp");
  CAtloImage empty;
  empty.m_Palette[2] = 0x010203;  // a loaded palette stays in place
  ClearRecorded();
  EXPECT_FALSE(empty.SaveBmp(name.c_str(), RecordProgress));
  EXPECT_EQ(empty.GetStatusText(), "Atlo has no image, can't save to BMP.");
  EXPECT_EQ(empty.m_Palette[2], 0x010203u);

  // 65535 x 513 x 32 cell lines need more than the 32-bit size fields hold
  // (65535 x 512 x 32 still fit).
  CAtloImage huge;
  // No rows are added, so the status expected below also shows that the size limit is tested
  // before the row table; otherwise the image would count as inconsistent. At 512 rows the pixels
  // take 4,294,901,760 bytes, just under 2^32, and row 513 adds 8,388,480 more.
  huge.m_nWidth = 65535;
  huge.m_nHeight = 513;
  huge.m_nFontHeight = 32;
  EXPECT_FALSE(huge.SaveBmp(name.c_str(), RecordProgress));
  EXPECT_EQ(huge.GetStatusText(), "Atlo is too large to save as BMP.");
  EXPECT_EQ(huge.m_nWidth, 65535);
  huge.m_nWidth = 0;  // the refusal left the image as it was, rows and all
  // The record was cleared once, before the first refusal, so this covers both saves.
  EXPECT_EQ(Recorded(), "");
  EXPECT_TRUE(dir.List().empty());
}

// Public members set to contradict each other are refused before anything
// happens: no report, no file, the image as it was.
TEST(Writer, InconsistentImagesAreRefused) {
  // Eight lines for each of 256 glyphs, half of what the image's font height of 16 needs. Being
  // static, the array can be named in a lambda without a capture, which the function pointer
  // `spoil` requires, and it outlives the images that borrow it.
  static const std::uint8_t small_font[8 * 256] = {};
  struct Case {
    const char* name;
    void (*spoil)(CAtloImage&);
  };
  const Case cases[] = {
      {"BuiltInFontWith512Glyphs", [](CAtloImage& i) { i.m_b512Chars = true; }},
      {"RowTableShorterThanTheHeight", [](CAtloImage& i) { i.m_Rows.pop_back(); }},
      {"RowTableLongerThanTheHeight", [](CAtloImage& i) { i.m_Rows.push_back(std::make_unique<TextCell[]>(3)); }},
      {"MissingRow", [](CAtloImage& i) { i.m_Rows[1].reset(); }},
      {"FontHeightZero", [](CAtloImage& i) { i.m_nFontHeight = 0; }},
      {"FontHeight33", [](CAtloImage& i) { i.m_nFontHeight = 33; }},
      {"FontTooSmallForItsHeight", [](CAtloImage& i) { i.m_pFont.Borrow(small_font, sizeof small_font); }},
      {"NoFont", [](CAtloImage& i) { i.m_pFont.Borrow(nullptr, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string name = dir.File("out.bmp");
    CAtloImage image;
    Fill(image, 3, 2);
    c.spoil(image);
    // Counted after the spoiling, since some cases change the row table themselves. The check is
    // that the refused save leaves the table at this length.
    const std::size_t rows = image.m_Rows.size();
    ClearRecorded();
    EXPECT_FALSE(image.SaveBmp(name.c_str(), RecordProgress));
    EXPECT_EQ(image.GetStatusText(), "Atlo image is inconsistent, cannot save as BMP.");
    EXPECT_EQ(Recorded(), "");
    EXPECT_TRUE(dir.List().empty());
    EXPECT_EQ(image.m_Rows.size(), rows);
    EXPECT_EQ(image.m_nWidth, 3);
  }
}

TEST(Writer, MissingFolderFailsAtCreateAndResetsTheImage) {
  TempDir dir;
  const std::string name = dir.File("no-such-folder/out.bmp");
  CAtloImage image;
  Fill(image, 2, 2);
  ClearRecorded();
  EXPECT_FALSE(image.SaveBmp(name.c_str(), RecordProgress));
  // Unlike a refusal, this failure comes after the first report, so the callback sees the error
  // stage and the end, and the image is emptied. It must be filled or loaded again before another
  // save.
  EXPECT_EQ(Recorded(), "PT0:Create PT100:ERROR D");
  EXPECT_EQ(image.GetStatusText(), "Cannot create \"" + name + "\": " + NoSuchFolder() + ".");
  EXPECT_EQ(image.m_nWidth, 0);
  EXPECT_TRUE(image.m_Rows.empty());
}

TEST(Writer, FullDeviceFailsAndResetsTheImage) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full on Windows";
#endif
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  CAtloImage image;
  Fill(image, 80, 25);
  ClearRecorded();
  // This device can be opened, but writing to it fails for lack of space. The 128,118 bytes of
  // this picture stay in the output buffer until the close, so the error appears only after all
  // 400 lines have been reported.
  EXPECT_FALSE(image.SaveBmp("/dev/full", RecordProgress));
  const std::string status = image.GetStatusText();
  EXPECT_EQ(status, "Cannot write \"/dev/full\": No space left on device.");
  EXPECT_TRUE(Recorded().ends_with(" C400/400 P99 PT100:Close PT100:ERROR D")) << Recorded();
  EXPECT_EQ(image.m_nWidth, 0);
}

TEST(Writer, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string name = dir.File("keep.bmp");
  WriteFile(name, Bytes{1, 2, 3});
  CAtloImage image;
  Fill(image, 2, 2);
  // The real file's sink, but the test pretends the disk is full by failing
  // in the middle: the writer must give the sink up.
  struct FailingSink : WriteSink {
    explicit FailingSink(const std::string& name) : inner(name) {}
    FileSink inner;
    int calls = 0;
    void Open() override { inner.Open(); }
    void Write(const std::uint8_t* data, std::size_t size) override {
      // The bytes reach the real sink before the failure, so there is something to clean up. Only
      // the first call throws: a writer that carried on and committed would replace keep.bmp, and
      // the checks below would show it.
      inner.Write(data, size);
      if (++calls == 1) throw FileError("write", "keep.bmp", "No space left on device");
    }
    void Commit() override { inner.Commit(); }
    void Abandon() noexcept override { inner.Abandon(); }
  } failing(name);
  EXPECT_FALSE(image.SaveBmp(failing, nullptr));
  EXPECT_EQ(image.GetStatusText(), "Cannot write \"keep.bmp\": No space left on device.");
  EXPECT_EQ(ReadFile(name), (Bytes{1, 2, 3}));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"keep.bmp"}));
}

TEST(Writer, ReplacesAnExistingFileKeepingItsPermissions) {
  TempDir dir;
  const std::string name = dir.File("old.bmp");
  // Far longer than the new file of 118 + 64 bytes, so a tail left over from the old content would
  // show in the size.
  WriteFile(name, Bytes(100000, 7));
  namespace fs = std::filesystem;
  // Mode 0640 differs both from the 0600 of a temporary file and from the 0644 that a new file
  // gets under umask 022, so it can be told apart from either.
  fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  CAtloImage image;
  Fill(image, 1, 1);
  ASSERT_TRUE(image.SaveBmp(name.c_str(), nullptr));
  EXPECT_EQ(ReadFile(name).size(), 118u + 64);
#ifndef _WIN32
  EXPECT_EQ(fs::status(name).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"old.bmp"}));
}

TEST(Writer, ReadOnlyFileIsNotReplaced) {
#ifndef _WIN32
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
#endif
  TempDir dir;
  const std::string name = dir.File("locked.bmp");
  WriteFile(name, Bytes{9, 9});
  namespace fs = std::filesystem;
  // On POSIX, renaming a new file over this one needs write permission on the folder only, so the
  // file's own mode would not stop it. The save has to notice the mode itself, and it does so at
  // the Create stage.
  fs::permissions(name, fs::perms::owner_read | fs::perms::group_read);
  CAtloImage image;
  Fill(image, 1, 1);
  ClearRecorded();
  EXPECT_FALSE(image.SaveBmp(name.c_str(), RecordProgress));
  EXPECT_EQ(Recorded(), "PT0:Create PT100:ERROR D");
  EXPECT_TRUE(image.GetStatusText().starts_with("Cannot create \"" + name + "\": ")) << image.GetStatusText();
  fs::permissions(name, fs::perms::owner_all);
  EXPECT_EQ(ReadFile(name), (Bytes{9, 9}));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"locked.bmp"}));
}

TEST(Writer, NewFileGetsTheUsualPermissions) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permissions";
#else
  TempDir dir;
  const std::string name = dir.File("new.bmp");
  // The umask belongs to the whole process. It is fixed here so that the expected mode does not
  // depend on the user's setting, and put back before the ASSERT, which would leave the function
  // early.
  const mode_t mask = umask(022);
  CAtloImage image;
  Fill(image, 1, 1);
  const bool saved = image.SaveBmp(name.c_str(), nullptr);
  umask(mask);
  ASSERT_TRUE(saved);
  namespace fs = std::filesystem;
  // 0666 less the umask, as a plain create gives, not the 0600 of a
  // temporary file.
  EXPECT_EQ(fs::status(name).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
#endif
}

TEST(Writer, SymbolicLinkStaysALink) {
  TempDir dir;
  namespace fs = std::filesystem;
  const std::string target = dir.File("target.bmp");
  const std::string link = dir.File("link.bmp");
  WriteFile(target, Bytes{1});
  std::error_code error;
  // The target is relative, so it has to be resolved from the link's folder, not from the current
  // one. Renaming the new file onto the link's own name would replace the link and leave
  // target.bmp with its single byte.
  fs::create_symlink("target.bmp", link, error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  CAtloImage image;
  Fill(image, 1, 1);
  ASSERT_TRUE(image.SaveBmp(link.c_str(), nullptr));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target).size(), 118u + 64);
}

TEST(Writer, SavesOverTheFileItWasLoadedFrom) {
  TempDir dir;
  const std::string name = dir.File("self.at");
  WriteFile(name, Concat({AtloHeader(1, 1, 16, 0), {0x41, 0x1E}}));
  CAtloImage image;
  ASSERT_TRUE(image.Load(name.c_str(), nullptr));
  // The load must have let go of the file and hold the cells in memory by now, because the save
  // replaces the very bytes they came from.
  ASSERT_TRUE(image.SaveBmp(name.c_str(), nullptr));
  const Bytes bmp = ReadFile(name);
  ASSERT_EQ(bmp.size(), 118u + 64);
  EXPECT_EQ(Bytes(bmp.begin() + 118 + 4 * 11, bmp.begin() + 118 + 4 * 12), (Bytes{0x1E, 0xE1, 0xEE, 0x11}));
}

}  // namespace
