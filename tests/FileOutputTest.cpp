// Saving to a file on disk: refusals that create nothing; failures (a
// missing folder, a full device, a read-only file, a write that fails) that
// reset the image, keep the old file and leave no temporary one; the replace
// with its permissions and links; the modes of a new file.
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "AtloBuilder.h"
#include "FailingAllocation.h"
#include "FilledImage.h"
#include "Recorder.h"
#include "SystemTexts.h"
#include "TempDir.h"

using namespace atlo;

namespace {

using namespace testing_support;

TEST(FileOutput, RefusalsSendNothingAndCreateNothing) {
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
  huge.m_nWidth = 65535;
  huge.m_nHeight = 513;
  huge.m_nFontHeight = 32;
  EXPECT_FALSE(huge.SaveBmp(name.c_str(), RecordProgress));
  EXPECT_EQ(huge.GetStatusText(), "Atlo is too large to save as BMP.");
  EXPECT_EQ(huge.m_nWidth, 65535);
  huge.m_nWidth = 0;  // the refusal left the image as it was, rows and all
  EXPECT_EQ(Recorded(), "");
  EXPECT_TRUE(dir.List().empty());
}

// Public members set to contradict each other are refused before anything
// happens: no report, no file, the image as it was.
TEST(FileOutput, InconsistentImagesAreRefused) {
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

TEST(FileOutput, MissingFolderFailsAtCreateAndResetsTheImage) {
  TempDir dir;
  const std::string name = dir.File("no-such-folder/out.bmp");
  CAtloImage image;
  Fill(image, 2, 2);
  ClearRecorded();
  EXPECT_FALSE(image.SaveBmp(name.c_str(), RecordProgress));
  EXPECT_EQ(Recorded(), "PT0:Create PT100:ERROR D");
  EXPECT_EQ(image.GetStatusText(), "Cannot create \"" + name + "\": " + NoSuchFolder() + ".");
  EXPECT_EQ(image.m_nWidth, 0);
  EXPECT_TRUE(image.m_Rows.empty());
}

TEST(FileOutput, FullDeviceFailsAndResetsTheImage) {
#ifdef _WIN32
  GTEST_SKIP() << "no /dev/full on Windows";
#endif
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  CAtloImage image;
  Fill(image, 80, 25);
  ClearRecorded();
  EXPECT_FALSE(image.SaveBmp("/dev/full", RecordProgress));
  const std::string status = image.GetStatusText();
  EXPECT_EQ(status, "Cannot write \"/dev/full\": No space left on device.");
  EXPECT_TRUE(Recorded().ends_with(" C400/400 P99 PT100:Close PT100:ERROR D")) << Recorded();
  EXPECT_EQ(image.m_nWidth, 0);
}

TEST(FileOutput, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile) {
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

TEST(FileOutput, ReplacesAnExistingFileKeepingItsPermissions) {
  TempDir dir;
  const std::string name = dir.File("old.bmp");
  WriteFile(name, Bytes(100000, 7));
  namespace fs = std::filesystem;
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

TEST(FileOutput, ReadOnlyFileIsNotReplaced) {
#ifndef _WIN32
  if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
#endif
  TempDir dir;
  const std::string name = dir.File("locked.bmp");
  WriteFile(name, Bytes{9, 9});
  namespace fs = std::filesystem;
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

TEST(FileOutput, NewFileGetsTheUsualPermissions) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permissions";
#else
  TempDir dir;
  const std::string name = dir.File("new.bmp");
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

TEST(FileOutput, SymbolicLinkStaysALink) {
  TempDir dir;
  namespace fs = std::filesystem;
  const std::string target = dir.File("target.bmp");
  const std::string link = dir.File("link.bmp");
  WriteFile(target, Bytes{1});
  std::error_code error;
  fs::create_symlink("target.bmp", link, error);
  if (error) GTEST_SKIP() << "no symbolic links here";
  CAtloImage image;
  Fill(image, 1, 1);
  ASSERT_TRUE(image.SaveBmp(link.c_str(), nullptr));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target).size(), 118u + 64);
}

// A file written in place (here one this process holds open, named through
// /proc/self/fd) is emptied only once nothing is left to allocate: a save
// refused for memory at any step leaves it as it was.
TEST(FileOutput, InPlaceSaveRefusedForMemoryAtAnyStepLeavesTheFileAsItWas) {
#ifndef __linux__
  GTEST_SKIP() << "names an open file through /proc/self/fd";
#else
  TempDir dir;
  const std::string file = dir.File("out.bmp");
  const Bytes old = {1, 2, 3};
  WriteFile(file, old);
  const int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string name = "/proc/self/fd/" + std::to_string(held);
  CAtloImage reference;
  Fill(reference, 4, 2);
  ASSERT_TRUE(reference.SaveBmp(dir.File("reference.bmp").c_str(), nullptr));
  for (long at = 0;; ++at) {
    SCOPED_TRACE(at);
    CAtloImage image;
    Fill(image, 4, 2);
    bool saved = false;
    bool struck = false;
    {
      const FailingAllocation failing(at);
      saved = image.SaveBmp(name.c_str(), nullptr);
      struck = failing.struck();
    }
    if (!struck) {
      EXPECT_TRUE(saved);
      EXPECT_EQ(ReadFile(file), ReadFile(dir.File("reference.bmp")));
      break;
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(image.m_nStatusId, IDS_ERR_SAVE_OUT_OF_MEMORY) << image.GetStatusText();
    ASSERT_EQ(ReadFile(file), old);
    ASSERT_LT(at, 1000) << "a save that allocates without end";
  }
  close(held);
#endif
}

TEST(FileOutput, SavesOverTheFileItWasLoadedFrom) {
  TempDir dir;
  const std::string name = dir.File("self.at");
  WriteFile(name, Concat({AtloHeader(1, 1, 16, 0), {0x41, 0x1E}}));
  CAtloImage image;
  ASSERT_TRUE(image.Load(name.c_str(), nullptr));
  ASSERT_TRUE(image.SaveBmp(name.c_str(), nullptr));
  const Bytes bmp = ReadFile(name);
  ASSERT_EQ(bmp.size(), 118u + 64);
  EXPECT_EQ(Bytes(bmp.begin() + 118 + 4 * 11, bmp.begin() + 118 + 4 * 12), (Bytes{0x1E, 0xE1, 0xEE, 0x11}));
}

}  // namespace
