// atloconv-batch's outputs in a tree that others write, through the real
// program: what is planted at a name the batch derived (a link, a FIFO, a
// socket, a device, a link among the folders under -o, another user's file
// in a sticky folder) is never followed, opened or handed the picture; the
// batch reports that save as failed, with the system's reason, and goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "LookSeamOnce.h"
#include "ProgramCopy.h"
#include "TempDir.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr unsigned kNobody = 65534;
constexpr unsigned kThirdUser = 65533;  // needs no account

const Bytes kOld = {'o', 'l', 'd'};

std::string Text(const fs::path& file) {
  const Bytes bytes = ReadFile(file.string());
  return {bytes.begin(), bytes.end()};
}

// Every case starts from tree/x.at and tree/ok.at, a file `victim` and an
// empty folder `elsewhere` beside the tree.
struct Scene {
  fs::path dir;
  std::vector<int> held;  // descriptors the case keeps open while the batch runs
  std::function<void()> check = [] {};
  fs::path operator/(const std::string& name) const { return dir / name; }
};

struct PlantedCase {
  const char* name;
  std::vector<std::string> args;              // before "--report r.jsonl"
  std::function<std::string(Scene&)> plant;   // a reason to skip, or ""
  std::map<std::string, std::string> failed;  // input: its BMP's name
  const char* reason;                         // of each failure
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

std::string NeedsRoot() { return geteuid() == 0 ? "" : "needs root, to give files away or make devices"; }

const PlantedCase kPlanted[] = {
    {"LinkAtTheBmpName",
     {"tree"},
     [](Scene& s) {
       fs::create_symlink("../victim", s / "tree/x.at.BMP");
       return std::string();
     },
     {{"tree/x.at", "tree/x.at.BMP"}},
     "Too many levels of symbolic links"},
    {"FifoAtTheBmpName",
     {"tree"},
     [](Scene& s) {
       // Held open for reading, so that a save that opened it would not wait
       // for a reader but write, and the check would see the bytes.
       if (mkfifo((s / "tree/x.at.BMP").c_str(), 0666) != 0) return std::string("cannot make a FIFO here");
       const int reader = open((s / "tree/x.at.BMP").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
       s.held.push_back(reader);
       s.check = [reader] {
         char byte = 0;
         EXPECT_LE(read(reader, &byte, 1), 0) << "written into the FIFO";
       };
       return std::string();
     },
     {{"tree/x.at", "tree/x.at.BMP"}},
     "File exists"},
    {"SocketAtTheBmpName",
     {"tree"},
     [](Scene& s) {
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       const std::string path = (s / "tree/x.at.BMP").string();
       if (path.size() >= sizeof address.sun_path) return std::string("the temporary folder's name is too long");
       std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
       const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
       s.held.push_back(sock);
       if (bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(sock, 1) != 0) {
         return std::string("cannot make a socket here");
       }
       return std::string();
     },
     {{"tree/x.at", "tree/x.at.BMP"}},
     "File exists"},
    {"DeviceAtTheBmpName",
     {"tree"},
     [](Scene& s) {
       if (std::string why = NeedsRoot(); !why.empty()) return why;
       // The null device's numbers: a save that opened it would report the
       // picture converted.
       if (mknod((s / "tree/x.at.BMP").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
         return std::string("cannot make a device here");
       }
       return std::string();
     },
     {{"tree/x.at", "tree/x.at.BMP"}},
     "File exists"},
    {"LinkAmongTheFoldersUnderO",
     {"-o", "out", "tree"},
     [](Scene& s) {
       fs::create_directory(s / "tree/sub");
       fs::rename(s / "tree/x.at", s / "tree/sub/x.at");
       fs::create_directory(s / "out");
       fs::create_directory_symlink("../elsewhere", s / "out/sub");
       return std::string();
     },
     {{"tree/sub/x.at", "out/sub/x.at.BMP"}},
     "Too many levels of symbolic links"},
    {"ThirdUsersFileInAStickyFolder",
     {"tree"},
     [](Scene& s) {
       if (std::string why = NeedsRoot(); !why.empty()) return why;
       fs::permissions(s / "tree", static_cast<fs::perms>(01777));
       WriteFile((s / "tree/x.at.BMP").string(), kOld);
       if (chown((s / "tree/x.at.BMP").c_str(), kThirdUser, kThirdUser) != 0) return std::string("cannot give away");
       s.check = [&s] { EXPECT_EQ(Text(s / "tree/x.at.BMP"), "old"); };
       return std::string();
     },
     {{"tree/x.at", "tree/x.at.BMP"}},
     "Permission denied"},
    // A folder under -o that cannot be made says why.
    {"ReadOnlyOutputFolder",
     {"-o", "out", "tree"},
     [](Scene& s) {
       if (geteuid() == 0) return std::string("root writes in any folder");
       fs::create_directory(s / "tree/sub");
       fs::rename(s / "tree/x.at", s / "tree/sub/x.at");
       fs::create_directory(s / "out");
       fs::permissions(s / "out", fs::perms::owner_read | fs::perms::owner_exec);
       return std::string();
     },
     {{"tree/sub/x.at", "out/sub/x.at.BMP"}, {"tree/ok.at", "out/ok.at.BMP"}},
     "Permission denied"},
};

class PlantedAtADerivedName : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedAtADerivedName, IsNeverFollowedOrOpenedAndTheBatchGoesOn) {
  const PlantedCase& c = GetParam();
  TempDir dir;
  Scene scene;
  scene.dir = dir.path();
  Put(scene / "tree/x.at", SmallPicture(1));
  Put(scene / "tree/ok.at", SmallPicture(2));
  WriteFile((scene / "victim").string(), kOld);
  fs::create_directory(scene / "elsewhere");
  if (const std::string why = c.plant(scene); !why.empty()) {
    for (const int fd : scene.held) close(fd);
    GTEST_SKIP() << why;
  }
  std::vector<std::string> args = c.args;
  args.insert(args.end() - 1, {"--report", "r.jsonl"});
  const ProgramResult run = Batch(args, dir.path());
  scene.check();
  for (const int fd : scene.held) close(fd);
  std::error_code ignored;  // for the folder's removal
  fs::permissions(scene / "out", fs::perms::owner_all, fs::perm_options::add, ignored);

  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_EQ(Text(scene / "victim"), "old");
  EXPECT_TRUE(fs::is_empty(scene / "elsewhere"));
  EXPECT_TRUE(FilesWith(dir.path(), ".atloconv-").empty());
  const auto report = ReadReport(scene / "r.jsonl");
  EXPECT_EQ(report.size(), 2u) << run.output;
  for (const auto& [input, line] : report) {
    SCOPED_TRACE(input);
    if (!c.failed.contains(input)) {
      EXPECT_EQ(line.at("outcome"), "converted");
      continue;
    }
    const std::string& output = c.failed.at(input);
    const std::string status = "Cannot create \"" + output + "\": " + c.reason + ".";
    EXPECT_EQ(line.at("outcome"), "save-failed");
    EXPECT_EQ(line.at("status"), status);
    std::string failure = "Error saving BMP: ";
    failure += output;
    failure += " - ";
    failure += status;
    failure += '\n';
    EXPECT_NE(run.output.find(failure), std::string::npos) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedAtADerivedName, ::testing::ValuesIn(kPlanted),
                         [](const auto& test) { return std::string(test.param.name); });

// A folder the batch made under -o, swapped for a link into another folder
// between its making and its open, in this process through the file layer's
// seam: the hop follows no link, so the save looks again and refuses the
// link, and no BMP lands where it leads.
TEST(BatchOutput, FolderUnderOSwappedForALinkMidRunSendsNoBmpElsewhere) {
  TempDir dir;
  PutPictures(dir.path() / "in/sub", 5, 12, 5);
  Put(dir.path() / "in/top.at", SmallPicture(9));
  fs::create_directory(dir.path() / "elsewhere");
  std::string text;
  int code = 0;
  {
    const OnceBetweenLookAndOpen swap(atlo::os::LookGap::kFolder, "sub", [](int folder) {
      ASSERT_EQ(renameat(folder, "sub", folder, "sub.old"), 0);
      ASSERT_EQ(symlinkat("../elsewhere", folder, "sub"), 0);
    });
    // One worker, so that the seam is met by one thread at a time.
    code = BatchInProcess({"-q", "-j", "1", "-o", (dir.path() / "out").string(), (dir.path() / "in").string()}, text);
    EXPECT_TRUE(swap.fired());
  }
  EXPECT_EQ(code, 3) << text;
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
  EXPECT_TRUE(fs::exists(dir.path() / "out/top.at.BMP"));
  std::size_t refused = 0;
  for (std::size_t at = 0; (at = text.find(": Too many levels of symbolic links.\n", at)) != std::string::npos; ++at) {
    ++refused;
  }
  EXPECT_EQ(refused, 5u) << text;
}

TEST(BatchOutput, OutputFolderThatCannotBeMadeIsABadCommandLine) {
  TempDir dir;
  Put(dir.path() / "a.at", SmallPicture(1));
  WriteFile(dir.File("file"), kOld);
  const ProgramResult run = Batch({"-o", "file/sub", "a.at"}, dir.path());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.output.starts_with("atloconv-batch: Cannot create the folder \"file/sub\": Not a directory.\n"))
      << run.output;
  EXPECT_EQ(Text(dir.path() / "file"), "old");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.at", "file"}));
}

// The report's name is the user's, so it is followed as given, but it goes
// through the same output path as a BMP: what another user planted at it in
// a sticky folder (a link, a FIFO, a file) is refused before any work, and
// a failure says why.
struct ReportCase {
  const char* name;
  std::string report;
  std::function<std::string(Scene&)> plant;  // a reason to skip, or ""
  const char* reason;                        // the whole failure after the name
  bool converted;                            // the picture was converted before the report failed
};

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

// Root's sticky folder k, which anyone may write, with `made` at k/r.jsonl
// given to nobody.
std::string PlantForRoot(Scene& s, const std::function<bool(const std::string&)>& make) {
  if (std::string why = NeedsRoot(); !why.empty()) return why;
  fs::create_directory(s / "k");
  fs::permissions(s / "k", static_cast<fs::perms>(01777));
  const std::string planted = (s / "k/r.jsonl").string();
  if (!make(planted) || lchown(planted.c_str(), kNobody, kNobody) != 0) return "cannot plant a name here";
  return "";
}

const ReportCase kReports[] = {
    {"LinkPlantedInAStickyFolder", "k/r.jsonl",
     [](Scene& s) {
       return PlantForRoot(
           s, [&s](const std::string& planted) { return symlink((s / "victim").c_str(), planted.c_str()) == 0; });
     },
     "Cannot create \"k/r.jsonl\": Permission denied.", false},
    {"FifoPlantedInAStickyFolder", "k/r.jsonl",
     [](Scene& s) {
       return PlantForRoot(s, [&s](const std::string& planted) {
         if (mkfifo(planted.c_str(), 0666) != 0) return false;
         // Held open, so that a batch that opened it would write, not wait.
         const int reader = open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         s.held.push_back(reader);
         s.check = [reader] {
           char byte = 0;
           EXPECT_LE(read(reader, &byte, 1), 0) << "written into the FIFO";
         };
         return reader >= 0;
       });
     },
     "Cannot create \"k/r.jsonl\": Permission denied.", false},
    {"FilePlantedInAStickyFolder", "k/r.jsonl",
     [](Scene& s) {
       return PlantForRoot(s, [&s](const std::string& planted) {
         WriteFile(planted, kOld);
         s.check = [planted] { EXPECT_EQ(Text(planted), "old"); };
         return true;
       });
     },
     "Cannot create \"k/r.jsonl\": Permission denied.", false},
    {"FullDevice", "/dev/full",
     [](Scene&) { return fs::exists("/dev/full") ? std::string() : std::string("no /dev/full here"); },
     "Cannot write \"/dev/full\": No space left on device.", true},
};

class ReportName : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportName, GoesThroughTheOutputPathAndSaysWhyItFailed) {
  const ReportCase& c = GetParam();
  TempDir dir;
  Scene scene;
  scene.dir = dir.path();
  Put(scene / "a.at", SmallPicture(1));
  WriteFile((scene / "victim").string(), kOld);
  if (const std::string why = c.plant(scene); !why.empty()) {
    for (const int fd : scene.held) close(fd);
    GTEST_SKIP() << why;
  }
  const ProgramResult run = Batch({"--report", c.report, "a.at"}, dir.path());
  scene.check();
  for (const int fd : scene.held) close(fd);
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_NE(run.output.find("Error saving the report: " + c.report + " - " + c.reason + "\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(fs::exists(scene / "a.at.BMP"), c.converted);
  EXPECT_EQ(Text(scene / "victim"), "old");
  EXPECT_TRUE(FilesWith(dir.path(), ".atloconv-").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportName, ::testing::ValuesIn(kReports),
                         [](const auto& test) { return std::string(test.param.name); });

// The report is put in place whole when the batch ends, as a BMP is: the
// earlier report is replaced, not written into (its other name keeps it),
// and its mode stays.
TEST(BatchOutput, ReportReplacesTheEarlierOneWhenTheBatchEnds) {
  TempDir dir;
  Put(dir.path() / "a.at", SmallPicture(1));
  WriteFile(dir.File("r.jsonl"), kOld);
  fs::permissions(dir.path() / "r.jsonl", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_hard_link(dir.path() / "r.jsonl", dir.path() / "kept.jsonl");
  const ProgramResult run = Batch({"--report", "r.jsonl", "a.at"}, dir.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ReadReport(dir.path() / "r.jsonl").size(), 1u);
  EXPECT_EQ(Text(dir.path() / "kept.jsonl"), "old");
  EXPECT_EQ(fs::status(dir.path() / "r.jsonl").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// The temporary files a killed run left are removed by the next run that
// writes in their folder, and counted in its summary; a file that a live
// save holds (its lock), another user's, or a name of another pattern is
// left alone.
TEST(BatchOutput, RerunRemovesTheTemporaryFilesAKilledRunLeft) {
  if (RunningWrapped()) GTEST_SKIP() << "a wrapper handles the signals itself";
  TempDir dir;
  const fs::path tree = dir.path() / "tree";
  constexpr unsigned kFiles = 300;
  PutPictures(tree, kFiles, 80, 25);
  ProcessSetup setup;
  setup.signal = SIGKILL;
  setup.ready = [&tree] { return !FilesWith(tree, ".atloconv-").empty(); };
  const ProgramResult killed = RunProgramIn(ATLOCONV_BATCH_PROGRAM, {"tree"}, dir.path().string(), setup);
  ASSERT_EQ(killed.term_signal, SIGKILL) << killed.output;

  WriteFile((tree / ".atloconv-Left0ver").string(), kOld);  // as a killed save leaves one
  WriteFile((tree / ".atloconv-held").string(), kOld);      // not a name a save makes
  WriteFile((tree / ".atloconv-Held1234").string(), kOld);
  const int held = open((tree / ".atloconv-Held1234").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::vector<std::string> kept = {".atloconv-Held1234", ".atloconv-held"};
  if (geteuid() == 0) {
    WriteFile((tree / ".atloconv-Others12").string(), kOld);
    ASSERT_EQ(chown((tree / ".atloconv-Others12").c_str(), kNobody, kNobody), 0);
    kept.push_back(".atloconv-Others12");
  }
  const std::size_t left = FilesWith(tree, ".atloconv-").size() - kept.size();

  const ProgramResult rerun = Batch({"tree"}, dir.path());
  close(held);
  EXPECT_EQ(rerun.exit_code, 0) << rerun.output;
  EXPECT_NE(rerun.output.find("Removed " + std::to_string(left) + (left == 1 ? " temporary file" : " temporary files") +
                              " left by an earlier run.\n"),
            std::string::npos)
      << rerun.output;
  std::vector<std::string> remaining;
  for (const std::string& file : FilesWith(tree, ".atloconv-")) remaining.push_back(fs::path(file).filename());
  std::sort(remaining.begin(), remaining.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(remaining, kept);
  EXPECT_EQ(FilesWith(tree, ".BMP").size(), kFiles);
}

// A picture whose BMP is 134 MB, in 96 KB of runs, so that its save takes
// long enough to be stopped midway.
Bytes LargePicture() {
  Bytes bytes = AtloHeader(2048, 1024, 16, atlo::FLAG_COMPRESSED | atlo::FLAG_NO_BLINK);
  for (int r = 0; r < 1024; ++r) {
    for (int run = 0; run < 32; ++run) Append(bytes, {0xFF, static_cast<std::uint8_t>(r + run), 0x1E});
  }
  return bytes;
}

// A BMP that cannot be replaced (its folder is read-only to the batch) is
// written in place; an interruption empties it once every write has
// stopped, so that nothing but an empty file or a whole BMP is ever there,
// and the rerun converts it. A BMP of the right size whose start is not its
// header (what an interrupted write once left) is never taken as up to date.
TEST(BatchOutput, InterruptedInPlaceWriteLeavesTheFileEmptyAndARerunRedoesIt) {
  if (RunningWrapped()) GTEST_SKIP() << "a wrapper handles the signals itself";
  TempDir dir;
  Put(dir.path() / "ro/big.at", LargePicture());
  const fs::path bmp = dir.path() / "ro/big.at.BMP";
  WriteFile(bmp.string(), kOld);
  ProcessSetup setup;
  if (geteuid() == 0) {
    // Root may write in any folder: nobody writes in place in root's.
    if (std::string why = WhyCannotRunAs(ATLOCONV_BATCH_PROGRAM, kNobody); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(chown(bmp.c_str(), kNobody, kNobody), 0);
    setup.user = kNobody;
  }
  fs::permissions(dir.path() / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  setup.signal = SIGINT;
  setup.ready = [&bmp] {
    std::error_code error;
    const auto size = fs::file_size(bmp, error);
    return !error && size > (16u << 20);
  };
  ProgramResult run = RunProgramIn(ATLOCONV_BATCH_PROGRAM, {"-j", "2", "ro"}, dir.path().string(), setup);
  ASSERT_EQ(run.term_signal, SIGINT) << run.output;
  EXPECT_EQ(fs::file_size(bmp), 0u);

  setup.signal = 0;
  run = RunProgramIn(ATLOCONV_BATCH_PROGRAM, {"ro"}, dir.path().string(), setup);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("1 file: 1 converted, 0 skipped"), std::string::npos) << run.output;
  const Bytes whole = ReadFile(bmp.string());
  ASSERT_GT(whole.size(), 4096u);
  EXPECT_EQ(whole[0], 'B');

  // The same size, newer than the input, but zeros where the header was.
  Bytes broken = whole;
  std::fill(broken.begin(), broken.begin() + 4096, 0);
  WriteFile(bmp.string(), broken);
  fs::last_write_time(bmp, fs::last_write_time(dir.path() / "ro/big.at") + std::chrono::seconds(5));
  run = RunProgramIn(ATLOCONV_BATCH_PROGRAM, {"ro"}, dir.path().string(), setup);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("1 file: 1 converted, 0 skipped"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadFile(bmp.string()) == whole);
}

}  // namespace
