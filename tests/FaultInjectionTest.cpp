// Broken inputs and failing disks, through the real program: the right
// message and exit code, and never a damaged or half-written file. (Every
// prefix of every example is also loaded in-process, by the reader's tests.)
#include <atloconv/AtloImage.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "AtloBuilder.h"
#include "ConsoleText.h"
#include "MemorySource.h"
#include "Process.h"
#include "TempDir.h"
#include "formats/AtloReader.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>

#endif

#if defined(__SANITIZE_ADDRESS__)
// Gives the built program damaged files, a folder as input, too little memory, a full disk and a
// folder it may not write to. Each test prepares a temporary folder, runs the program in it, and
// then checks the exit code, the end of the output and the files left behind. The last of these
// shows whether a failed run left anything partial or harmed an existing file. Some tests need
// root, others an ordinary user, an address-space limit or a POSIX system, and skip themselves
// where that is not given.
#define ATLO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for this feature stands in an #if of its own, because a preprocessor without
// __has_feature could not parse the call even after a defined() check on the same line.
#define ATLO_UNDER_ASAN 1
#endif
#endif

using namespace atlo;

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// A short text is returned whole: without the check the subtraction would wrap round and substr
// would throw.
std::string Tail(const std::string& text, std::size_t size) {
  return text.size() > size ? text.substr(text.size() - size) : text;
}

std::vector<std::string> ExampleFiles() {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(ATLOCONV_EXAMPLES)) {
    if (entry.path().extension() == ".at") files.push_back(entry.path().string());  // not examples/embed
  }
  // A directory is listed in no fixed order, so sorting keeps the order of the runs the same
  // everywhere.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Faults, CutFilesGiveExitCodeTwoAndNoOutput) {
  const int samples = RunningWrapped() ? 3 : 12;
  for (const std::string& file : ExampleFiles()) {
    const Bytes full = ReadFile(file);
    for (int i = 0; i < samples; ++i) {
      // The cuts are spread evenly from 0 and never reach the full size: 12 samples of 1200 bytes
      // give 0, 100 and so on up to 1100. The first is always an empty file.
      const std::size_t length = full.size() * static_cast<std::size_t>(i) / static_cast<std::size_t>(samples);
      TempDir dir;
      WriteFile(dir.File("cut.at"), Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
      const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"cut.at"}, dir.path().string());
      EXPECT_EQ(run.exit_code, 2) << file << " cut at " << length;
      // With fewer than 5 bytes the id cannot be complete, so the file counts as no Atlo file.
      // From 5 bytes on the id matches and the failure is the early end.
      const std::string reason =
          length < 5 ? "Not an Atlo file (ID mismatch)." : "Invalid Atlo (Unexpected end of file).";
      EXPECT_TRUE(run.output.ends_with("Error loading Atlo: cut.at\n- " + reason + "\n")) << Tail(run.output, 200);
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"cut.at"}));
    }
  }
}

TEST(Faults, FolderAsInputIsAReadFailure) {
  TempDir dir;
  fs::create_directory(dir.File("folder.at"));
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"folder.at"}, dir.path().string());
  EXPECT_EQ(run.exit_code, 2);
#ifdef _WIN32
  EXPECT_NE(run.output.find("Error loading Atlo: folder.at\n- Cannot open \"folder.at\": "), std::string::npos);
#else
  // POSIX lets a folder be opened for reading and fails only at the read, while Windows refuses
  // the open, hence the two messages.
  EXPECT_TRUE(run.output.ends_with("Error loading Atlo: folder.at\n- Cannot read \"folder.at\": Is a directory.\n"))
      << Tail(run.output, 200);
#endif
}

TEST(Faults, PictureLargerThanMemoryIsRefusedCleanly) {
#ifdef ATLO_UNDER_ASAN
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#endif
  if (!HaveAddressSpaceLimit()) GTEST_SKIP() << "no address-space limit on this system";
  if (RunningWrapped()) GTEST_SKIP() << "a wrapper changes the program's address space";
  // 65535 x 16384 cells of one scan line each (a picture a BMP can hold, so
  // its cells are kept) in RUN_BOTH runs: 3 KiB of file per row of 128 KiB.
  Bytes bytes = Concat({AtloHeader(65535, 16384, 1, FLAG_COMPRESSED | FLAG_FONT), FontBlock(1, 256)});
  Bytes row;
  for (int i = 0; i < 1023; ++i) Append(row, {0xFF, 0xDB, 0x1E});
  Append(row, {0xFE, 0xDB, 0x1E});  // 1023 x 64 + 63 cells
  // A row takes 131070 bytes in memory, so 2500 rows need about 328 MB against a limit of 128 MiB.
  // The file has fewer rows than its header claims, but memory must run out, after some 1000 rows,
  // before the end of the file is met.
  for (int r = 0; r < 2500; ++r) Append(bytes, row);
  TempDir dir;
  WriteFile(dir.File("huge.at"), bytes);
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"huge.at"}, dir.path().string(), ProgramLimits{128ull << 20});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.output.ends_with("Error loading Atlo: huge.at\n- Not enough memory to load the Atlo.\n"))
      << Tail(run.output, 200);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"huge.at"}));
}

#ifndef _WIN32
// A small tmpfs mounted for the life of the object, where allowed.
class TinyDisk {
 public:
  explicit TinyDisk(const std::string& path) : path_(path) {
    // The mount is tried only as root. A failure is not reported here but kept in mounted_, for
    // the test to skip on.
    mounted_ = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~TinyDisk() {
    // Only a mount made by this object is removed. MNT_DETACH takes it out of the tree even if
    // something still has it in use.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};
#endif

TEST(Faults, FullDiskKeepsTheExistingFileAndLeavesNoTemporaryFile) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a tmpfs mount";
#else
  TempDir dir;
  fs::create_directory(dir.File("disk"));
  // Declared after dir and so destroyed before it: the disk must be unmounted before the folder
  // around it is deleted.
  TinyDisk disk(dir.File("disk"));
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const Bytes old(1000, 0x42);
  WriteFile(dir.File("disk/picture.bmp"), old);
  // 80 x 100 cells: a BMP of 512 KiB, twice the disk.
  Bytes picture = AtloHeader(80, 100, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
  for (int r = 0; r < 100; ++r) Append(picture, {0xFF, 0xB1, 0x1E, 0xCF, 0xB2, 0x2F});
  WriteFile(dir.File("picture.at"), picture);

  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"picture.at", "disk/picture.bmp"}, dir.path().string());
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(run.output.ends_with(
      "Error saving BMP: disk/picture.bmp\n- Cannot write \"disk/picture.bmp\": No space left on device.\n"))
      << Tail(run.output, 200);
  // The old 1000 bytes must survive whole, so the output may not be written over them before it is
  // complete.
  EXPECT_EQ(ReadFile(dir.File("disk/picture.bmp")), old);
  // The disk itself is listed, because a temporary file beside the output would be there and not
  // in the outer folder.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.File("disk"))) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"picture.bmp"}));
#endif
}

TEST(Faults, ReadOnlyFolderRefusesTheCreate) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permissions";
#else
  // Root passes over the permission bits, so the create would succeed and the test would prove
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir dir;
  WriteFile(dir.File("in.at"), Concat({AtloHeader(1, 1, 16, FLAG_NO_BLINK), {0x41, 0x1E}}));
  fs::create_directory(dir.File("ro"));
  // Without the write bit the folder can be entered and listed, but no file can be created in it.
  fs::permissions(dir.File("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"in.at", "ro/out.bmp"}, dir.path().string());
  // Restored straight after the run and before the checks, so the cleanup of dir finds an ordinary
  // folder again whatever the result.
  fs::permissions(dir.File("ro"), fs::perms::owner_all);
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(
      run.output.ends_with(kBlank + "Create" + kBlank + "ERROR" + kBlank +
                           "Error saving BMP: ro/out.bmp\n- Cannot create \"ro/out.bmp\": Permission denied.\n"))
      << Tail(run.output, 200);
#endif
}

}  // namespace
