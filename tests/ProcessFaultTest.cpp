// Faults of the process and the file system around a conversion, through the
// real program: closed and abandoned standard output, signals, limits of
// file size and memory, a full disk, names that cannot be created, folders
// that refuse the create or the replace, planted and swapped links, mounts,
// concurrent writers.
// Each case checks the exit code (or signal), the message, the output file
// and that the folder holds nothing the case did not put there.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <atloconv/AtloImage.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "AtloBuilder.h"
#include "ConsoleText.h"
#include "Process.h"
#include "ProgramCopy.h"
#include "TempDir.h"

using namespace atlo;

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr int kNobody = 65534;
constexpr int kOtherUser = 65533;  // a second ordinary user; needs no account

// 80 x 200 cells: a BMP of 1.0 MB and 3,200 counter lines (about 300 KB of
// progress text, more than a pipe holds).
Bytes Picture() {
  Bytes bytes = AtloHeader(80, 200, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
  for (int r = 0; r < 200; ++r) Append(bytes, {0xFF, static_cast<std::uint8_t>(r), 0x1E, 0xCF, 0xB1, 0x9F});
  return bytes;
}

const Bytes kOld(1000, 0x42);

// A plain run on Picture(): its BMP and what it prints.
struct Reference {
  Bytes picture;
  std::string output;
};

const Reference& PlainRun() {
  static const Reference reference = [] {
    TempDir dir;
    WriteFile(dir.File("in.at"), Picture());
    const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"in.at", "out.bmp"}, dir.path().string());
    return run.exit_code == 0 ? Reference{ReadFile(dir.File("out.bmp")), run.output} : Reference{};
  }();
  return reference;
}

const Bytes& ExpectedPicture() { return PlainRun().picture; }

// A small tmpfs mounted for the life of the object, where allowed.
class TinyDisk {
 public:
  explicit TinyDisk(const std::string& path) : path_(path) {
    mounted_ = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;
  ~TinyDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Sets the file system flags `flags` (FS_APPEND_FL, FS_IMMUTABLE_FL) on the
// file or folder `path`, as chattr does; returns a reason to skip, or "".
std::string AddFlags(const std::string& path, int flags) {
  if (geteuid() != 0) return "needs root, to set append-only or immutable flags";
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int old = 0;
  const bool done =
      fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &old) == 0 && (old |= flags, ioctl(fd, FS_IOC_SETFLAGS, &old) == 0);
  if (fd >= 0) close(fd);
  return done ? "" : "the file system here has no append-only or immutable flags";
}

void ClearFlags(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = 0;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
    flags &= ~(FS_APPEND_FL | FS_IMMUTABLE_FL);
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
  }
  if (fd >= 0) close(fd);
}

// The folder of one case, and what the case expects of it.
struct Scene {
  ~Scene() { ClearAllFlags(); }
  TempDir dir;
  std::vector<std::string> args{"in.at", "out.bmp"};
  ProcessSetup setup;
  std::string out = "out.bmp";       // the file whose bytes are checked
  std::vector<std::string> listing;  // what the folder holds afterwards
  std::string folder_of_listing;     // "" for the case's own folder
  // What the case checks beyond the table's columns, if anything.
  std::function<void(const Scene&, const ProgramResult&)> check;
  std::optional<TinyDisk> disk;  // unmounted before the folder is removed
  // Files that may get an append-only or immutable flag, cleared once the
  // program has run, and what the case does then before the table's checks.
  std::vector<std::string> flagged;
  std::function<void(const Scene&)> after_run;

  void ClearAllFlags() const {
    for (const std::string& name : flagged) ClearFlags(File(name));
  }

  std::string File(const std::string& name) const { return dir.File(name); }
  bool HasTemporaryFile() const {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with(".atloconv-")) return true;
    }
    return false;
  }
};

enum class Expect { kNewPicture, kOldFile, kEmptyFile, kNoFile, kUnchecked };

struct FaultCase {
  const char* name;
  std::function<std::string(Scene&)> arrange;  // returns a reason to skip, or ""
  int exit_code;                               // or -1 when `signal` ends it
  int signal;
  std::string message;  // the end of the output; "" for none
  Expect out;
};

std::string Root() { return geteuid() == 0 ? "" : "needs root"; }

void SetListing(Scene& s, std::vector<std::string> names) { s.listing = std::move(names); }

// A sticky folder of the given mode, root's, for the case's output there.
void MakeStickyFolder(Scene& s, mode_t mode) {
  fs::create_directory(s.File("sticky"));
  chmod(s.File("sticky").c_str(), mode);
  s.args = {"in.at", "sticky/out.bmp"};
  s.out = "sticky/out.bmp";
  s.folder_of_listing = "sticky";
  SetListing(s, {"out.bmp"});
}

// A FIFO of `owner`'s as the output in the sticky folder, with no reader: a
// save that opened it for writing would wait for one for ever, which the
// run's time limit turns into a failed case. "" or a reason to skip.
std::string PlantFifo(Scene& s, int owner) {
  const std::string fifo = s.File("sticky/out.bmp");
  if (mkfifo(fifo.c_str(), 0666) != 0 || chmod(fifo.c_str(), 0666) != 0) return "cannot make a FIFO here";
  if (chown(fifo.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(owner)) != 0) return "cannot give a FIFO away";
  s.setup.timeout = std::chrono::seconds(30);
  return "";
}

// The case's own file of mode `mode`, replaced: its mode is kept whole.
std::string KeepsMode(Scene& s, mode_t mode) {
  WriteFile(s.File("out.bmp"), kOld);
  if (chmod(s.File("out.bmp").c_str(), mode) != 0) return "cannot set the mode";
  SetListing(s, {"in.at", "out.bmp"});
  s.check = [mode](const Scene& scene, const ProgramResult&) {
    struct stat st {};
    ASSERT_EQ(stat(scene.File("out.bmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << (st.st_mode & 07777);
  };
  return "";
}

// An access-control list in the form the system stores it as an attribute:
// a version, then each entry's tag, permissions and id, little-endian.
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t perm;
  std::uint32_t id;
};
Bytes AccessControlList(std::initializer_list<AclEntry> entries) {
  Bytes bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  put(2, 4);
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return bytes;
}

// A folder `shared` whose default list lets another user read what is
// created in it, and in it the case's output, made before with the mode
// `mode` and no list. "" or a reason to skip.
std::string ShareWithAnotherUser(Scene& s, mode_t mode) {
  fs::create_directory(s.File("shared"));
  WriteFile(s.File("shared/out.bmp"), kOld);
  chmod(s.File("shared/out.bmp").c_str(), mode);
  constexpr std::uint32_t kNoId = ~0u;
  const Bytes list = AccessControlList(
      {{0x01, 6, kNoId}, {0x02, 4, kOtherUser}, {0x04, 4, kNoId}, {0x10, 4, kNoId}, {0x20, 0, kNoId}});
  if (setxattr(s.File("shared").c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0) {
    return "the file system here keeps no access-control lists";
  }
  s.args = {"in.at", "shared/out.bmp"};
  s.out = "shared/out.bmp";
  s.folder_of_listing = "shared";
  SetListing(s, {"out.bmp"});
  return "";
}

void ExpectNoListAndTheMode(const std::string& file, mode_t mode) {
  EXPECT_LT(getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0), 0) << "an access-control list";
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << (st.st_mode & 07777);
}

const FaultCase kCases[] = {
    {"ClosedStdoutCannotCorruptTheBmp",
     [](Scene& s) {
       s.setup.output = ProcessSetup::Output::kClosed;
       SetListing(s, {"in.at", "out.bmp"});
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"ReaderOfStdoutThatLeavesEarly",
     [](Scene& s) {
       s.setup.output = ProcessSetup::Output::kPipe;
       s.setup.pipe_read_limit = 10;
       SetListing(s, {"in.at", "out.bmp"});
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"ReaderOfStdoutThatReadsNothing",
     [](Scene& s) {
       s.setup.output = ProcessSetup::Output::kPipe;
       s.setup.pipe_read_limit = 0;
       SetListing(s, {"in.at", "out.bmp"});
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"FifoOutputWhoseReaderLeaves",
     [](Scene& s) {
       if (mkfifo(s.File("fifo").c_str(), 0600) != 0) return std::string("cannot make a FIFO here");
       s.args = {"in.at", "fifo"};
       s.out = "fifo";
       SetListing(s, {"fifo", "in.at"});
       std::thread([path = s.File("fifo")] {
         const int fd = open(path.c_str(), O_RDONLY);
         char buffer[10];
         if (fd >= 0 && read(fd, buffer, sizeof buffer) >= 0) close(fd);
       }).detach();
       return std::string();
     },
     3, 0, "Error saving BMP: fifo\n- Cannot write \"fifo\": Broken pipe.\n", Expect::kUnchecked},
    {"FileSizeLimit",
     [](Scene& s) {
       s.setup.file_size_limit = 100 * 1024;
       SetListing(s, {"in.at"});
       return std::string();
     },
     3, 0, "Error saving BMP: out.bmp\n- Cannot write \"out.bmp\": File too large.\n", Expect::kNoFile},
    {"EmptyOutputNameFailsAtCreate",
     [](Scene& s) {
       s.args = {"in.at", ""};
       SetListing(s, {"in.at"});
       return std::string();
     },
     3, 0, "Error saving BMP: \n- Cannot create \"\": No such file or directory.\n", Expect::kNoFile},
    {"OverlongNameComponentFailsAtCreate",
     [](Scene& s) {
       s.args = {"in.at", std::string(252, 'n') + ".bmp"};
       SetListing(s, {"in.at"});
       return std::string();
     },
     3, 0, "\": File name too long.\n", Expect::kNoFile},
    {"ReadOnlyFolderWithAWritableFileIsWrittenInPlace",
     [](Scene& s) {
       fs::create_directory(s.File("ro"));
       WriteFile(s.File("ro/out.bmp"), kOld);
       fs::permissions(s.File("ro"), fs::perms::owner_read | fs::perms::owner_exec);
       s.args = {"in.at", "ro/out.bmp"};
       s.out = "ro/out.bmp";
       s.folder_of_listing = "ro";
       SetListing(s, {"out.bmp"});
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"InPlaceWriteThatFailsLeavesTheFileEmpty",
     [](Scene& s) {
       if (geteuid() == 0) return std::string("needs an ordinary user: root may write in any folder");
       fs::create_directory(s.File("ro"));
       WriteFile(s.File("ro/out.bmp"), kOld);
       fs::permissions(s.File("ro"), fs::perms::owner_read | fs::perms::owner_exec);
       s.setup.file_size_limit = 100 * 1024;
       s.args = {"in.at", "ro/out.bmp"};
       s.out = "ro/out.bmp";
       s.folder_of_listing = "ro";
       SetListing(s, {"out.bmp"});
       return std::string();
     },
     3, 0, "Error saving BMP: ro/out.bmp\n- Cannot write \"ro/out.bmp\": File too large.\n", Expect::kEmptyFile},
    {"RefusalForMemoryLeavesAnInPlaceFileAsItWas",
     [](Scene& s) {
       if (kUnderAddressSanitizer)
         return std::string("the address sanitizer needs more address space than the limits allow");
       if (RunningWrapped()) return std::string("a wrapper changes the program's address space");
       // Written in place: a folder this user may not write (root may write
       // in any folder: nobody writes in place in root's).
       if (geteuid() == 0) {
         if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) return why;
         s.setup.user = kNobody;
       }
       for (const std::string folder : {"probe", "ro"}) {
         fs::create_directory(s.File(folder));
         WriteFile(s.File(folder + "/out.bmp"), kOld);
         chmod(s.File(folder + "/out.bmp").c_str(), 0666);
         chmod(s.File(folder).c_str(), 0555);
       }
       // The limit: just under the least address space a save in place
       // needs, found by trying a twin of the case, so that the save is
       // refused for memory and nothing before it is.
       const auto run_with = [&s](unsigned long long limit) {
         ProcessSetup setup = s.setup;
         setup.address_space = limit;
         return RunProgramIn(ATLOCONV_PROGRAM, {"in.at", "probe/out.bmp"}, s.dir.path().string(), setup);
       };
       constexpr unsigned long long kPage = 4096;
       unsigned long long fails = 1ull << 20;
       unsigned long long saves = 256ull << 20;
       if (run_with(saves).exit_code != 0) return std::string("cannot save even in 256 MiB");
       while (saves - fails > kPage) {
         const unsigned long long middle = (fails + saves) / 2 / kPage * kPage;
         (run_with(middle).exit_code == 0 ? saves : fails) = middle;
       }
       s.setup.address_space = 0;
       for (unsigned long long limit = saves - kPage; limit + (1ull << 20) > saves; limit -= kPage) {
         if (run_with(limit).output.ends_with("- Not enough memory to save the BMP.\n")) {
           s.setup.address_space = limit;
           break;
         }
       }
       chmod(s.File("probe").c_str(), 0755);
       if (s.setup.address_space == 0) return std::string("no limit refuses the save alone");
       s.args = {"in.at", "ro/out.bmp"};
       s.out = "ro/out.bmp";
       s.folder_of_listing = "ro";
       SetListing(s, {"out.bmp"});
       return std::string();
     },
     3, 0, "Error saving BMP: ro/out.bmp\n- Not enough memory to save the BMP.\n", Expect::kOldFile},
    {"AppendOnlyFolderHasAnExistingFileWrittenInPlace",
     [](Scene& s) {
       fs::create_directory(s.File("log"));
       WriteFile(s.File("log/out.bmp"), kOld);
       s.args = {"in.at", "log/out.bmp"};
       s.out = "log/out.bmp";
       s.folder_of_listing = "log";
       SetListing(s, {"out.bmp"});
       s.flagged = {"log"};
       return AddFlags(s.File("log"), FS_APPEND_FL);
     },
     0, 0, "", Expect::kNewPicture},
    {"AppendOnlyFolderHasANewNameCreatedDirectly",
     [](Scene& s) {
       fs::create_directory(s.File("log"));
       s.args = {"in.at", "log/out.bmp"};
       s.out = "log/out.bmp";
       s.folder_of_listing = "log";
       SetListing(s, {"out.bmp"});
       s.flagged = {"log"};
       return AddFlags(s.File("log"), FS_APPEND_FL);
     },
     0, 0, "", Expect::kNewPicture},
    {"AppendOnlyFolderKeepsAFailedNewFileEmpty",
     [](Scene& s) {
       fs::create_directory(s.File("log"));
       s.setup.file_size_limit = 100 * 1024;
       s.args = {"in.at", "log/out.bmp"};
       s.out = "log/out.bmp";
       s.folder_of_listing = "log";
       SetListing(s, {"out.bmp"});
       s.flagged = {"log"};
       return AddFlags(s.File("log"), FS_APPEND_FL);
     },
     3, 0, "Error saving BMP: log/out.bmp\n- Cannot write \"log/out.bmp\": File too large.\n", Expect::kEmptyFile},
    {"AppendOnlyFileIsRefusedAtCreate",
     [](Scene& s) {
       WriteFile(s.File("out.bmp"), kOld);
       SetListing(s, {"in.at", "out.bmp"});
       s.flagged = {"out.bmp"};
       return AddFlags(s.File("out.bmp"), FS_APPEND_FL);
     },
     3, 0,
     kBlank + "Create" + kBlank + "ERROR" + kBlank +
         "Error saving BMP: out.bmp\n- Cannot create \"out.bmp\": Operation not permitted.\n",
     Expect::kOldFile},
    {"ImmutableFileIsRefusedAtCreate",
     [](Scene& s) {
       WriteFile(s.File("out.bmp"), kOld);
       SetListing(s, {"in.at", "out.bmp"});
       s.flagged = {"out.bmp"};
       return AddFlags(s.File("out.bmp"), FS_IMMUTABLE_FL);
     },
     3, 0,
     kBlank + "Create" + kBlank + "ERROR" + kBlank +
         "Error saving BMP: out.bmp\n- Cannot create \"out.bmp\": Operation not permitted.\n",
     Expect::kOldFile},
    {"FolderThatTurnsImmutableDuringTheSaveKeepsOnlyAnEmptyTemporaryFile",
     [](Scene& s) {
       if (std::string why = AddFlags(s.File("in.at"), 0); !why.empty()) return why;
       fs::create_directory(s.File("f"));
       WriteFile(s.File("f/out.bmp"), kOld);
       s.args = {"in.at", "f/out.bmp"};
       s.out = "f/out.bmp";
       s.folder_of_listing = "f";
       SetListing(s, {"out.bmp"});
       s.flagged = {"f"};
       // While the save stalls on the full pipe, its temporary file written
       // in part, the folder stops allowing the rename and the removal; the
       // harmless signal only ends the wait.
       s.setup.output = ProcessSetup::Output::kPipe;
       s.setup.signal = SIGWINCH;
       s.setup.ready = [folder = s.File("f")] {
         for (const auto& entry : fs::directory_iterator(folder)) {
           if (entry.path().filename().string().starts_with(".atloconv-"))
             return AddFlags(folder, FS_IMMUTABLE_FL).empty();
         }
         return false;
       };
       s.after_run = [](const Scene& scene) {
         for (const auto& entry : fs::directory_iterator(scene.File("f"))) {
           if (!entry.path().filename().string().starts_with(".atloconv-")) continue;
           EXPECT_EQ(fs::file_size(entry.path()), 0u) << entry.path();
           fs::remove(entry.path());
         }
       };
       return std::string();
     },
     3, 0, "Error saving BMP: f/out.bmp\n- Cannot replace \"f/out.bmp\": Operation not permitted.\n", Expect::kOldFile},
    {"ReplacedFileGetsNoAccessListItDidNotHave",
     [](Scene& s) {
       if (std::string why = ShareWithAnotherUser(s, 0640); !why.empty()) return why;
       s.check = [](const Scene& scene, const ProgramResult&) {
         ExpectNoListAndTheMode(scene.File("shared/out.bmp"), 0640);
       };
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"UnreadableReplacedFileGetsNoAccessListItDidNotHave",
     [](Scene& s) {
       // A file this user may write but not read, so that what it lacks
       // cannot be read from it: it still gets nothing from the folder.
       // Root reads any file, so as root the program runs as nobody.
       if (geteuid() == 0) {
         if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) return why;
         s.setup.user = kNobody;
       }
       if (std::string why = ShareWithAnotherUser(s, 0200); !why.empty()) return why;
       if (geteuid() == 0 && (chown(s.File("shared").c_str(), kNobody, kNobody) != 0 ||
                              chown(s.File("shared/out.bmp").c_str(), kNobody, kNobody) != 0)) {
         return std::string("cannot give files away");
       }
       s.after_run = [](const Scene& scene) {
         ExpectNoListAndTheMode(scene.File("shared/out.bmp"), 0200);
         chmod(scene.File("shared/out.bmp").c_str(), 0600);  // for the table's check of its bytes
       };
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"StickyFolderWithAnotherUsersFileIsWrittenInPlace",
     [](Scene& s) {
       if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) return why;
       fs::create_directory(s.File("sticky"));
       chmod(s.File("sticky").c_str(), 01777);
       WriteFile(s.File("sticky/out.bmp"), kOld);
       chmod(s.File("sticky/out.bmp").c_str(), 0666);
       s.setup.user = kNobody;
       s.args = {"in.at", "sticky/out.bmp"};
       s.out = "sticky/out.bmp";
       s.folder_of_listing = "sticky";
       SetListing(s, {"out.bmp"});
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"ReplacedFileKeepsItsOwner",
     [](Scene& s) {
       if (!Root().empty()) return Root();
       WriteFile(s.File("out.bmp"), kOld);
       if (chown(s.File("out.bmp").c_str(), kNobody, kNobody) != 0) return std::string("cannot give a file away");
       SetListing(s, {"in.at", "out.bmp"});
       s.check = [](const Scene& scene, const ProgramResult&) {
         struct stat st {};
         ASSERT_EQ(stat(scene.File("out.bmp").c_str(), &st), 0);
         EXPECT_EQ(st.st_uid, uid_t(kNobody));
         EXPECT_EQ(st.st_gid, gid_t(kNobody));
       };
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"LinkPlantedInAStickyFolderIsNotFollowed",
     [](Scene& s) {
       if (!Root().empty()) return Root();
       fs::create_directory(s.File("tmp"));
       chmod(s.File("tmp").c_str(), 01777);
       WriteFile(s.File("victim"), kOld);
       fs::create_symlink(s.File("victim"), s.File("tmp/out.bmp"));
       if (lchown(s.File("tmp/out.bmp").c_str(), kNobody, kNobody) != 0) return std::string("cannot give a link away");
       s.args = {"in.at", "tmp/out.bmp"};
       s.out = "victim";
       SetListing(s, {"in.at", "tmp", "victim"});
       return std::string();
     },
     3, 0, "Error saving BMP: tmp/out.bmp\n- Cannot create \"tmp/out.bmp\": Permission denied.\n", Expect::kOldFile},
    {"LinkPlantedAsAnEarlierComponentIsNotFollowed",
     [](Scene& s) {
       if (!Root().empty()) return Root();
       fs::create_directory(s.File("tmp"));
       chmod(s.File("tmp").c_str(), 01777);
       fs::create_directory(s.File("mine"));
       WriteFile(s.File("mine/out.bmp"), kOld);
       fs::create_directory_symlink(s.File("mine"), s.File("tmp/dlink"));
       if (lchown(s.File("tmp/dlink").c_str(), kNobody, kNobody) != 0) return std::string("cannot give a link away");
       s.args = {"in.at", "tmp/dlink/out.bmp"};
       s.out = "mine/out.bmp";
       SetListing(s, {"in.at", "mine", "tmp"});
       return std::string();
     },
     3, 0, "Error saving BMP: tmp/dlink/out.bmp\n- Cannot create \"tmp/dlink/out.bmp\": Permission denied.\n",
     Expect::kOldFile},
    {"StickyFolderRefusesAThirdUsersFile",
     [](Scene& s) {
       if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) return why;
       MakeStickyFolder(s, 01777);
       WriteFile(s.File("sticky/out.bmp"), kOld);
       chmod(s.File("sticky/out.bmp").c_str(), 0666);
       if (chown(s.File("sticky/out.bmp").c_str(), kOtherUser, kOtherUser) != 0) {
         return std::string("cannot give a file away");
       }
       s.setup.user = kNobody;
       return std::string();
     },
     3, 0, "Error saving BMP: sticky/out.bmp\n- Cannot create \"sticky/out.bmp\": Permission denied.\n",
     Expect::kOldFile},
    // Only world-writable in the first case, only group-writable here.
    {"GroupWritableStickyFolderRefusesAThirdUsersFifo",
     [](Scene& s) {
       if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) return why;
       MakeStickyFolder(s, 01770);
       if (chown(s.File("sticky").c_str(), 0, kNobody) != 0) return std::string("cannot give a folder away");
       s.setup.user = kNobody;
       return PlantFifo(s, kOtherUser);
     },
     3, 0, "Error saving BMP: sticky/out.bmp\n- Cannot create \"sticky/out.bmp\": Permission denied.\n",
     Expect::kUnchecked},
    // The rule holds for root too, as the system's own does.
    {"StickyFolderKeepsRootFromAnotherUsersFifo",
     [](Scene& s) {
       if (!Root().empty()) return Root();
       MakeStickyFolder(s, 01777);
       return PlantFifo(s, kNobody);
     },
     3, 0, "Error saving BMP: sticky/out.bmp\n- Cannot create \"sticky/out.bmp\": Permission denied.\n",
     Expect::kUnchecked},
    // A replace would leave the new file to the old one's owner, who planted
    // it: refused, root's too.
    {"StickyFolderKeepsRootFromReplacingAThirdUsersFile",
     [](Scene& s) {
       if (!Root().empty()) return Root();
       // A folder of a third user's, so that only the sticky bit keeps root
       // from renaming over the file.
       MakeStickyFolder(s, 01777);
       WriteFile(s.File("sticky/out.bmp"), kOld);
       if (chown(s.File("sticky").c_str(), kOtherUser, kOtherUser) != 0 ||
           chown(s.File("sticky/out.bmp").c_str(), kNobody, kNobody) != 0) {
         return std::string("cannot give files away");
       }
       return std::string();
     },
     3, 0, "Error saving BMP: sticky/out.bmp\n- Cannot create \"sticky/out.bmp\": Permission denied.\n",
     Expect::kOldFile},
    // The folder's owner's file is replaced as before.
    {"RootReplacesTheFolderOwnersFileInAStickyFolder",
     [](Scene& s) {
       if (!Root().empty()) return Root();
       MakeStickyFolder(s, 01777);
       WriteFile(s.File("sticky/out.bmp"), kOld);
       if (chown(s.File("sticky").c_str(), kNobody, kNobody) != 0 ||
           chown(s.File("sticky/out.bmp").c_str(), kNobody, kNobody) != 0) {
         return std::string("cannot give files away");
       }
       struct stat old {};
       stat(s.File("sticky/out.bmp").c_str(), &old);
       s.check = [old](const Scene& scene, const ProgramResult&) {
         struct stat st {};
         ASSERT_EQ(stat(scene.File("sticky/out.bmp").c_str(), &st), 0);
         EXPECT_NE(st.st_ino, old.st_ino) << "written in place, not replaced";
         EXPECT_EQ(st.st_uid, uid_t(kNobody));
       };
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"ReplacedFileKeepsItsSetGroupIdBit", [](Scene& s) { return KeepsMode(s, 02755); }, 0, 0, "", Expect::kNewPicture},
    {"ReplacedFileKeepsItsSetUserIdBit", [](Scene& s) { return KeepsMode(s, 04644); }, 0, 0, "", Expect::kNewPicture},
    {"ReplacedFileKeepsItsAccessControlList",
     [](Scene& s) {
       WriteFile(s.File("out.bmp"), kOld);
       // user::rw- user:nobody:r-- group::r-- mask::r-- other::---, as the
       // system stores it.
       const Bytes acl =
           AccessControlList({{0x01, 6, ~0u}, {0x02, 4, kNobody}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}});
       if (setxattr(s.File("out.bmp").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
         return std::string("the file system here keeps no access-control lists");
       }
       SetListing(s, {"in.at", "out.bmp"});
       s.check = [acl](const Scene& scene, const ProgramResult&) {
         Bytes kept(256);
         const ssize_t size =
             getxattr(scene.File("out.bmp").c_str(), "system.posix_acl_access", kept.data(), kept.size());
         ASSERT_GE(size, 0) << "no access-control list";
         kept.resize(static_cast<std::size_t>(size));
         EXPECT_TRUE(kept == acl);
       };
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"ReplacedFileKeepsItsAttributes",
     [](Scene& s) {
       WriteFile(s.File("out.bmp"), kOld);
       if (setxattr(s.File("out.bmp").c_str(), "user.origin", "scanner", 7, 0) != 0) {
         return std::string("the file system here keeps no user attributes");
       }
       SetListing(s, {"in.at", "out.bmp"});
       s.check = [](const Scene& scene, const ProgramResult&) {
         char value[16] = {};
         EXPECT_EQ(getxattr(scene.File("out.bmp").c_str(), "user.origin", value, sizeof value), 7);
         EXPECT_STREQ(value, "scanner");
       };
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"BindMountedFileIsWrittenInPlace",
     [](Scene& s) {
       if (!Root().empty()) return Root();
       WriteFile(s.File("out.bmp"), kOld);
       WriteFile(s.File("mounted"), kOld);
       if (mount(s.File("mounted").c_str(), s.File("out.bmp").c_str(), nullptr, MS_BIND, nullptr) != 0) {
         return std::string("cannot bind-mount here");
       }
       SetListing(s, {"in.at", "mounted", "out.bmp"});
       s.check = [](const Scene& scene, const ProgramResult&) {
         EXPECT_TRUE(ReadFile(scene.File("mounted")) == ExpectedPicture());
         umount2(scene.File("out.bmp").c_str(), MNT_DETACH);
       };
       return std::string();
     },
     0, 0, "", Expect::kNewPicture},
    {"ConsoleTextIsKeptOnInterruption",
     [](Scene& s) {
       if (RunningWrapped()) return std::string("a wrapper handles the signals itself");
       if (mkfifo(s.File("fifo").c_str(), 0600) != 0) return std::string("cannot make a FIFO here");
       // A reader that never reads: the program stalls on the full FIFO. A
       // picture this small goes out in one write, at the end, so all of its
       // console text is still in the program's own buffer then.
       Bytes small = AtloHeader(80, 20, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
       for (int r = 0; r < 20; ++r) Append(small, {0xFF, static_cast<std::uint8_t>(r), 0x1E, 0xCF, 0xB1, 0x9F});
       WriteFile(s.File("in.at"), small);
       const int reader = open(s.File("fifo").c_str(), O_RDONLY | O_NONBLOCK);
       if (reader < 0) return std::string("cannot open the FIFO");
       s.args = {"in.at", "fifo"};
       s.out = "fifo";
       s.setup.signal = SIGINT;
       s.setup.ready = [reader] {
         int held = 0;
         return ioctl(reader, FIONREAD, &held) == 0 && held > 0;
       };
       SetListing(s, {"fifo", "in.at"});
       s.check = [reader](const Scene&, const ProgramResult& run) {
         close(reader);
         EXPECT_TRUE(run.output.starts_with(PlainRun().output.substr(0, PlainRun().output.find('\n') + 1)));
         EXPECT_NE(run.output.find("Saving BMP...\n"), std::string::npos) << run.output;
       };
       return std::string();
     },
     -1, SIGINT, "", Expect::kUnchecked},
    {"PictureLargerThanMemoryIsRefusedCleanly",
     [](Scene& s) {
       if (kUnderAddressSanitizer)
         return std::string("the address sanitizer needs more address space than the limit allows");
       if (RunningWrapped()) return std::string("a wrapper changes the program's address space");
       // 65535 x 16384 cells of one scan line each (a picture a BMP can hold, so
       // its cells are kept) in RUN_BOTH runs: 3 KiB of file per row of 128 KiB.
       Bytes bytes = Concat({AtloHeader(65535, 16384, 1, FLAG_COMPRESSED | FLAG_FONT), FontBlock(1, 256)});
       Bytes row;
       for (int i = 0; i < 1023; ++i) Append(row, {0xFF, 0xDB, 0x1E});
       Append(row, {0xFE, 0xDB, 0x1E});  // 1023 x 64 + 63 cells
       for (int r = 0; r < 2500; ++r) Append(bytes, row);
       WriteFile(s.File("huge.at"), bytes);
       s.setup.address_space = 128ull << 20;
       s.args = {"huge.at"};
       s.out = "huge.at.BMP";
       SetListing(s, {"huge.at", "in.at"});
       return std::string();
     },
     2, 0, "Error loading Atlo: huge.at\n- Not enough memory to load the Atlo.\n", Expect::kNoFile},
    {"FullDiskKeepsTheExistingFileAndLeavesNoTemporaryFile",
     [](Scene& s) {
       fs::create_directory(s.File("disk"));
       if (!s.disk.emplace(s.File("disk")).mounted()) return std::string("cannot mount a tmpfs here (needs root)");
       WriteFile(s.File("disk/picture.bmp"), kOld);
       // 80 x 100 cells: a BMP of 512 KiB, twice the disk.
       Bytes picture = AtloHeader(80, 100, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
       for (int r = 0; r < 100; ++r) Append(picture, {0xFF, 0xB1, 0x1E, 0xCF, 0xB2, 0x2F});
       WriteFile(s.File("picture.at"), picture);
       s.args = {"picture.at", "disk/picture.bmp"};
       s.out = "disk/picture.bmp";
       s.folder_of_listing = "disk";
       SetListing(s, {"picture.bmp"});
       return std::string();
     },
     3, 0, "Error saving BMP: disk/picture.bmp\n- Cannot write \"disk/picture.bmp\": No space left on device.\n",
     Expect::kOldFile},
    {"ReadOnlyFolderRefusesTheCreate",
     [](Scene& s) {
       if (geteuid() == 0) return std::string("root may write anywhere");
       WriteFile(s.File("in.at"), Concat({AtloHeader(1, 1, 16, FLAG_NO_BLINK), {0x41, 0x1E}}));
       fs::create_directory(s.File("ro"));
       fs::permissions(s.File("ro"), fs::perms::owner_read | fs::perms::owner_exec);
       s.args = {"in.at", "ro/out.bmp"};
       s.out = "ro/out.bmp";
       s.folder_of_listing = "ro";
       SetListing(s, {});
       return std::string();
     },
     3, 0,
     kBlank + "Create" + kBlank + "ERROR" + kBlank +
         "Error saving BMP: ro/out.bmp\n- Cannot create \"ro/out.bmp\": Permission denied.\n",
     Expect::kNoFile},
};

// A signal during the save: the program stalls on a full pipe with its
// temporary file open, the signal arrives, and nothing is left but the old
// file. A signal ignored from the start changes nothing.
struct SignalCase {
  const char* name;
  int signal;
  bool ignored_at_start;
  // The signal comes while an existing file is written in place (its folder
  // refuses the replace), which is left empty.
  bool in_place = false;
};

const SignalCase kSignals[] = {
    {"Interrupt", SIGINT, false},
    {"Terminate", SIGTERM, false},
    {"HangUp", SIGHUP, false},
    {"Quit", SIGQUIT, false},
    {"User1", SIGUSR1, false},
    {"User2", SIGUSR2, false},
    {"Alarm", SIGALRM, false},
    {"CpuTimeLimit", SIGXCPU, false},
    {"ProfilingTimer", SIGPROF, false},
    {"VirtualTimer", SIGVTALRM, false},
    {"RealTime", SIGRTMIN, false},
    // Faults of the program itself, sent as if they had happened.
    {"SegmentationFault", SIGSEGV, false},
    {"BusError", SIGBUS, false},
    {"FloatingPointError", SIGFPE, false},
    {"IllegalInstruction", SIGILL, false},
    {"Abort", SIGABRT, false},
    {"BadSystemCall", SIGSYS, false},
    {"Trap", SIGTRAP, false},
#ifdef SIGPOLL
    {"Poll", SIGPOLL, false},
#endif
#ifdef SIGPWR
    {"PowerFailure", SIGPWR, false},
#endif
    {"InterruptInPlace", SIGINT, false, true},
    {"TerminateInPlace", SIGTERM, false, true},
    {"IgnoredHangUp", SIGHUP, true},
    {"IgnoredUser1", SIGUSR1, true},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class ProcessFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ProcessFaults, EndAsAUserExpects) {
  const FaultCase& c = GetParam();
  const Bytes& picture_ = ExpectedPicture();
  ASSERT_FALSE(picture_.empty());
  {
    Scene scene;
    WriteFile(scene.File("in.at"), Picture());
    fs::permissions(scene.dir.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    if (const std::string skip = c.arrange(scene); !skip.empty()) GTEST_SKIP() << skip;
    const ProgramResult run = RunProgramIn(ATLOCONV_PROGRAM, scene.args, scene.dir.path().string(), scene.setup);
    scene.ClearAllFlags();
    if (scene.after_run) scene.after_run(scene);
    fs::permissions(scene.dir.path() / scene.folder_of_listing, fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.term_signal, c.signal);
    if (!c.message.empty()) {
      EXPECT_TRUE(run.output.ends_with(c.message))
          << run.output.substr(run.output.size() > 300 ? run.output.size() - 300 : 0);
    }
    switch (c.out) {
      case Expect::kNewPicture:
        EXPECT_TRUE(ReadFile(scene.File(scene.out)) == picture_);
        break;
      case Expect::kOldFile:
        EXPECT_TRUE(ReadFile(scene.File(scene.out)) == kOld);
        break;
      case Expect::kEmptyFile:
        EXPECT_TRUE(ReadFile(scene.File(scene.out)).empty());
        break;
      case Expect::kNoFile:
        EXPECT_FALSE(fs::exists(scene.File(scene.out)));
        break;
      case Expect::kUnchecked:
        break;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scene.dir.path() / scene.folder_of_listing)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, scene.listing);
    EXPECT_FALSE(scene.HasTemporaryFile());
    if (scene.check) scene.check(scene, run);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProcessFaults, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A case run as another user works wherever the build tree lies: here the
// program is in a folder only root can enter.
TEST(AnotherUser, RunsTheProgramFromAFolderOnlyRootCanEnter) {
  if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) GTEST_SKIP() << why;
  TempDir private_folder;
  fs::permissions(private_folder.path(), fs::perms::owner_all);
  const std::string program = private_folder.File("atloconv");
  fs::copy_file(ATLOCONV_PROGRAM, program);
  TempDir dir;
  WriteFile(dir.File("in.at"), Picture());
  fs::permissions(dir.path(), fs::perms::all);
  ProcessSetup setup;
  setup.user = kNobody;
  const ProgramResult run = RunProgramIn(program, {"in.at", "out.bmp"}, dir.path().string(), setup);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_TRUE(ReadFile(dir.File("out.bmp")) == ExpectedPicture());
}

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class Interruption : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Interruption, LeavesNothingButTheOldFile) {
  if (RunningWrapped()) GTEST_SKIP() << "a wrapper handles the signals itself";
  const Bytes& picture_ = ExpectedPicture();
  const SignalCase& c = GetParam();
  {
    TempDir dir;
    WriteFile(dir.File("in.at"), Picture());
    WriteFile(dir.File("out.bmp"), kOld);
    ProcessSetup setup;
    setup.output = ProcessSetup::Output::kPipe;
    setup.signal = c.signal;
    if (c.ignored_at_start) setup.ignored_signal = c.signal;
    setup.ready = [&dir] {
      for (const auto& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().filename().string().starts_with(".atloconv-")) return true;
      }
      return false;
    };
    if (c.in_place) {
      // A folder this user may not write (root may write in any folder:
      // nobody writes in place in root's); the signal comes once the file
      // holds the first part of the new picture.
      fs::permissions(dir.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
      fs::create_directory(dir.File("ro"));
      fs::rename(dir.File("out.bmp"), dir.File("ro/out.bmp"));
      chmod(dir.File("ro/out.bmp").c_str(), 0666);
      chmod(dir.File("ro").c_str(), 0555);
      if (geteuid() == 0) {
        if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) GTEST_SKIP() << why;
        setup.user = kNobody;
      }
      setup.ready = [file = dir.File("ro/out.bmp")] {
        const Bytes bytes = ReadFile(file);
        return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
      };
      const ProgramResult run = RunProgramIn(ATLOCONV_PROGRAM, {"in.at", "ro/out.bmp"}, dir.path().string(), setup);
      EXPECT_EQ(run.term_signal, c.signal);
      EXPECT_TRUE(ReadFile(dir.File("ro/out.bmp")).empty());
      chmod(dir.File("ro").c_str(), 0755);
      EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.at", "ro"}));
      EXPECT_EQ(fs::directory_iterator(dir.File("ro"))->path().filename(), "out.bmp");
      return;
    }
    const ProgramResult run = RunProgramIn(ATLOCONV_PROGRAM, {"in.at", "out.bmp"}, dir.path().string(), setup);
    if (c.ignored_at_start) {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_TRUE(ReadFile(dir.File("out.bmp")) == picture_);
    } else {
      EXPECT_EQ(run.term_signal, c.signal);
      EXPECT_TRUE(ReadFile(dir.File("out.bmp")) == kOld);
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.at", "out.bmp"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, Interruption, ::testing::ValuesIn(kSignals),
                         [](const auto& test) { return std::string(test.param.name); });

// The BMP written to /dev/stdout, whatever standard output is: descriptor 1
// carries exactly the picture and standard error the usual console text (or
// nothing, when it is standard output's file too). The picture's load alone
// prints more text than the console holds back, so none of it may go to
// standard output before the output is open either.
TEST(StandardOutput, BmpToDevStdoutIsExactlyTheBmp) {
  if (!fs::exists("/dev/stdout")) GTEST_SKIP() << "no /dev/stdout here";
  TempDir dir;
  Bytes picture = AtloHeader(8, 1000, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
  for (int r = 0; r < 1000; ++r) Append(picture, {0xC7, static_cast<std::uint8_t>(r), 0x1E});
  WriteFile(dir.File("in.at"), picture);
  const ProgramResult plain = RunProgram(ATLOCONV_PROGRAM, {"in.at", "out.bmp"}, dir.path().string());
  ASSERT_EQ(plain.exit_code, 0);
  const Bytes bmp = ReadFile(dir.File("out.bmp"));
  fs::remove(dir.File("out.bmp"));
  ASSERT_GT(plain.output.size(), std::size_t{64 * 1024});

  struct Case {
    const char* name;
    ProcessSetup::Output output;
    bool errors_to_output;
  };
  for (const Case& c :
       {Case{"pipe", ProcessSetup::Output::kPipe, false}, Case{"file", ProcessSetup::Output::kCapture, false},
        Case{"file, standard error too", ProcessSetup::Output::kCapture, true}}) {
    SCOPED_TRACE(c.name);
    ProcessSetup setup;
    setup.output = c.output;
    setup.errors_to_output = c.errors_to_output;
    const ProgramResult run = RunProgramIn(ATLOCONV_PROGRAM, {"in.at", "/dev/stdout"}, dir.path().string(), setup);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.output == std::string(bmp.begin(), bmp.end())) << run.output.size() << " bytes, not " << bmp.size();
    EXPECT_TRUE(run.errors == (c.errors_to_output ? "" : plain.output)) << run.errors.size() << " bytes";
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.at"}));
  }
}

// The null device as the output and as standard output: the text stays on
// standard output, lost with the picture, and none goes to standard error.
TEST(StandardOutput, NullDeviceForBothSendsNoTextToStandardError) {
  TempDir dir;
  WriteFile(dir.File("in.at"), Picture());
  ProcessSetup setup;
  setup.output = ProcessSetup::Output::kNull;
  const ProgramResult run = RunProgramIn(ATLOCONV_PROGRAM, {"in.at", "/dev/null"}, dir.path().string(), setup);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(dir.List(), std::vector<std::string>{"in.at"});
}

// A name that leads to standard output but that no look at the name before
// the save can follow (longer than a path may be; the walk takes it a
// component at a time): the output, once open, is found to be standard
// output, and the text after that goes to standard error. The load's text
// is less than the console holds back, so none of it has gone out yet.
TEST(StandardOutput, OpenedOutputIsFoundToBeStandardOutputWhateverItsName) {
  if (!fs::exists("/proc/self/fd/1")) GTEST_SKIP() << "no /proc/self/fd here";
  TempDir dir;
  WriteFile(dir.File("in.at"), Concat({AtloHeader(8, 10, 16, FLAG_NO_BLINK), Bytes(160, 0x1F)}));
  const ProgramResult plain = RunProgram(ATLOCONV_PROGRAM, {"in.at", "out.bmp"}, dir.path().string());
  ASSERT_EQ(plain.exit_code, 0);
  const Bytes bmp = ReadFile(dir.File("out.bmp"));
  fs::remove(dir.File("out.bmp"));
  std::string name = "/proc/";
  for (int i = 0; i < 2100; ++i) name += "./";
  name += "self/fd/1";
  ProcessSetup setup;
  setup.output = ProcessSetup::Output::kPipe;
  const ProgramResult run = RunProgramIn(ATLOCONV_PROGRAM, {"in.at", name}, dir.path().string(), setup);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_TRUE(run.output == std::string(bmp.begin(), bmp.end())) << run.output.size() << " bytes, not " << bmp.size();
  EXPECT_FALSE(run.errors.empty());
  EXPECT_TRUE(run.errors.ends_with(plain.output.substr(plain.output.size() / 2))) << run.errors;
  EXPECT_EQ(dir.List(), std::vector<std::string>{"in.at"});
}

TEST(ProcessLimits, LongNameIsShortenedInTheMiddleOfTheMessage) {
  TempDir dir;
  const std::string name = std::string(2500, 'a') + "/" + std::string(2500, 'z');
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {name}, dir.path().string());
  EXPECT_EQ(run.exit_code, 2);
  const std::string block = "Error loading Atlo: " + name + "\n- ";
  ASSERT_TRUE(run.output.find(block) != std::string::npos);
  const std::string status = run.output.substr(run.output.find(block) + block.size());
  EXPECT_LE(status.size(), 1024u);  // the text and its line end
  EXPECT_TRUE(status.starts_with("Cannot open \"aaa"));
  EXPECT_NE(status.find("a...z"), std::string::npos);
  EXPECT_TRUE(status.ends_with("zzz\": File name too long.\n")) << status.substr(status.size() - 40);
}

// A header that claims far more cells than the address space holds, for a
// picture no BMP can hold, every row present: the load reads and checks it
// all and the save refuses it, as without the limit, byte for byte.
TEST(ProcessLimits, PictureNoBmpCanHoldNeedsNoMemoryForItsCells) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
#endif
#endif
  if (RunningWrapped()) GTEST_SKIP() << "a wrapper changes the program's address space";
  // 65535 x 4096 cells (512 MiB of them) of RUN_BOTH runs, 3 KiB a row.
  Bytes bytes = AtloHeader(65535, 4096, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
  Bytes row;
  for (int i = 0; i < 1023; ++i) Append(row, {0xFF, 0xDB, 0x1E});
  Append(row, {0xFE, 0xDB, 0x1E});
  for (int r = 0; r < 4096; ++r) Append(bytes, row);
  TempDir dir;
  WriteFile(dir.File("huge.at"), bytes);
  const ProgramResult free_run = RunProgram(ATLOCONV_PROGRAM, {"huge.at"}, dir.path().string());
  ProcessSetup setup;
  setup.address_space = 48ull << 20;
  const ProgramResult limited = RunProgramIn(ATLOCONV_PROGRAM, {"huge.at"}, dir.path().string(), setup);
  EXPECT_EQ(free_run.exit_code, 3);
  EXPECT_EQ(limited.exit_code, 3);
  EXPECT_TRUE(limited.output == free_run.output) << limited.output.substr(limited.output.size() - 200);
  EXPECT_TRUE(
      limited.output.ends_with("Atlo Size:65535x4096, Chars:256, Palette:No, Font:No\nSaving BMP...\n"
                               "Error saving BMP: huge.at.BMP\n- Atlo is too large to save as BMP.\n"))
      << limited.output.substr(limited.output.size() - 200);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"huge.at"}));
}

// Another user keeps swapping out.bmp in a sticky, world-writable folder
// between a file of their own that anyone may write and a link to a file of
// the saving user's, while that user saves to it again and again. Whatever
// each save does, the file behind the link never changes.
TEST(Races, LinkSwappedInDuringTheSaveIsNeverWrittenThrough) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as two users";
  if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) GTEST_SKIP() << why;
  if (RunningWrapped()) GTEST_SKIP() << "too slow under a wrapper to race";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  Bytes tiny = AtloHeader(4, 2, 16, FLAG_NO_BLINK);  // small, for many runs
  Append(tiny, Bytes(16, 0x1F));
  WriteFile(dir.File("in.at"), tiny);
  fs::create_directory(dir.File("own"));
  WriteFile(dir.File("own/victim"), kOld);
  fs::create_directory(dir.File("sticky"));
  chmod(dir.File("sticky").c_str(), 01777);
  if (chown(dir.File("own").c_str(), kNobody, kNobody) != 0 ||
      chown(dir.File("own/victim").c_str(), kNobody, kNobody) != 0) {
    GTEST_SKIP() << "cannot give files away";
  }

  // The swapper, as the other user; only async-signal-safe calls after the
  // fork.
  const std::string sticky = dir.File("sticky");
  const std::string victim = dir.File("own/victim");
  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0 ||
        chdir(sticky.c_str()) != 0) {
      _exit(1);
    }
    for (;;) {
      const int fd = open("file", O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fd >= 0) {
        fchmod(fd, 0666);
        close(fd);
      }
      // Either rename may lose to the program's own; the swapping goes on.
      (void)rename("file", "out.bmp");
      if (symlink(victim.c_str(), "link") == 0 || errno == EEXIST) (void)rename("link", "out.bmp");
    }
  }
  ProcessSetup setup;
  setup.user = kNobody;
  const auto start = std::chrono::steady_clock::now();
  int runs = 0;
  for (; runs < 300 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5); ++runs) {
    RunProgramIn(ATLOCONV_PROGRAM, {"in.at", "sticky/out.bmp"}, dir.path().string(), setup);
    if (ReadFile(victim) != kOld) break;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  EXPECT_TRUE(ReadFile(victim) == kOld) << "written through the link after " << runs + 1 << " runs";
  for (const auto& entry : fs::directory_iterator(sticky)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".atloconv-")) << entry.path();
  }
}

// Writers of one file in place (a folder this user may not write) take
// turns: however their writes would interleave, the file ends as exactly one
// of their pictures.
TEST(Races, InPlaceWritersTakeTurns) {
  if (RunningWrapped()) GTEST_SKIP() << "too slow under a wrapper to race";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
  WriteFile(dir.File("small.at"), Picture());
  // A second picture, five times larger, so that a writer of the small one
  // that started last cannot hide what the others wrote.
  Bytes large = AtloHeader(200, 400, 16, FLAG_COMPRESSED | FLAG_NO_BLINK);
  for (int r = 0; r < 400; ++r) {
    const auto c = static_cast<std::uint8_t>(r * 3);
    Append(large, {0xFF, c, 0x2E, 0xFF, 0xB0, 0x1A, 0xFF, c, 0x4C, 0xC7, 0xB2, 0x9E});  // 64 + 64 + 64 + 8 cells
  }
  WriteFile(dir.File("large.at"), large);
  fs::create_directory(dir.File("ro"));
  WriteFile(dir.File("ro/out.bmp"), kOld);
  ProcessSetup setup;
  if (geteuid() == 0) {
    // Root may write in any folder: nobody writes in place in root's.
    if (std::string why = WhyCannotRunAs(ATLOCONV_PROGRAM, kNobody); !why.empty()) GTEST_SKIP() << why;
    if (chown(dir.File("ro/out.bmp").c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "cannot give a file away";
    setup.user = kNobody;
  } else {
    fs::permissions(dir.File("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  }
  const ProgramResult small_run =
      RunProgramIn(ATLOCONV_PROGRAM, {"small.at", "ro/out.bmp"}, dir.path().string(), setup);
  const Bytes small_bmp = ReadFile(dir.File("ro/out.bmp"));
  RunProgramIn(ATLOCONV_PROGRAM, {"large.at", "ro/out.bmp"}, dir.path().string(), setup);
  const Bytes large_bmp = ReadFile(dir.File("ro/out.bmp"));
  ASSERT_EQ(small_run.exit_code, 0);
  ASSERT_GT(large_bmp.size(), small_bmp.size());
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<ProgramResult>> runs;
    runs.reserve(16);
    for (int i = 0; i < 16; ++i) {
      runs.push_back(std::async(std::launch::async, [&, i] {
        return RunProgramIn(ATLOCONV_PROGRAM, {i % 2 == 0 ? "large.at" : "small.at", "ro/out.bmp"}, dir.path().string(),
                            setup);
      }));
    }
    for (auto& run : runs) EXPECT_EQ(run.get().exit_code, 0);
    const Bytes result = ReadFile(dir.File("ro/out.bmp"));
    EXPECT_TRUE(result == small_bmp || result == large_bmp) << "round " << round << ": " << result.size() << " bytes";
  }
  fs::permissions(dir.File("ro"), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(fs::directory_iterator(dir.File("ro"))->path().filename(), "out.bmp");
}

// Folders below `dir` too deep to name from the root, made, read and removed
// through descriptors.
class DeepFolders {
 public:
  DeepFolders(const fs::path& dir, std::vector<std::string> names) : names_(std::move(names)) {
    folders_.push_back(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& name : names_) {
      mkdirat(folders_.back(), name.c_str(), 0755);
      folders_.push_back(openat(folders_.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }
  DeepFolders(const DeepFolders&) = delete;
  DeepFolders& operator=(const DeepFolders&) = delete;
  ~DeepFolders() {
    for (std::size_t i = folders_.size(); i-- > 1;) {
      for (const std::string& name : List(i)) unlinkat(folders_[i], name.c_str(), 0);
      close(folders_[i]);
      unlinkat(folders_[i - 1], names_[i - 1].c_str(), AT_REMOVEDIR);
    }
    close(folders_[0]);
  }

  // The names in the deepest folder but its subfolder's, sorted.
  std::vector<std::string> List(std::size_t level) const {
    std::vector<std::string> names;
    DIR* folder = fdopendir(dup(folders_[level]));
    if (folder == nullptr) return names;
    rewinddir(folder);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != ".." && (level >= names_.size() || name != names_[level])) names.push_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> ListDeepest() const { return List(names_.size()); }

  Bytes ReadDeepest(const char* name) const {
    Bytes bytes;
    const int fd = openat(folders_.back(), name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    std::uint8_t chunk[65536];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    close(fd);
    return bytes;
  }

 private:
  std::vector<std::string> names_;
  std::vector<int> folders_;
};

// A name that a plain open can create but that was once refused, because the
// temporary file's name beside it passed the system's limit on a whole path.
TEST(ProcessLimits, LongLegalNameIsCreated) {
  TempDir dir;
  WriteFile(dir.File("in.at"), Picture());
  std::vector<std::string> folders(20, std::string(200, 'd'));
  folders.push_back(std::string(60, 'e'));
  const DeepFolders deep(dir.path(), folders);
  std::string name;
  for (const std::string& folder : folders) name += folder + "/";
  name += "o.bmp";
  ASSERT_EQ(name.size(), 4086u);
  const ProgramResult run = RunProgram(ATLOCONV_PROGRAM, {"in.at", name}, dir.path().string());
  EXPECT_EQ(run.exit_code, 0) << run.output.substr(run.output.size() > 200 ? run.output.size() - 200 : 0);
  EXPECT_TRUE(deep.ReadDeepest("o.bmp") == ExpectedPicture());
  EXPECT_EQ(deep.ListDeepest(), std::vector<std::string>{"o.bmp"});
}

// Under every address-space limit from the least the program can start with
// upwards, a run ends in an ordinary outcome with a whole message: never in
// an abort.
TEST(ProcessLimits, TightMemoryNeverEndsInAnAbort) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the address sanitizer needs more address space than the limits allow";
  if (RunningWrapped()) GTEST_SKIP() << "a wrapper changes the program's address space";
  TempDir dir;
  WriteFile(dir.File("in.at"), Picture());
  int outcomes = 0;
  // Fine steps where the program's start and its first allocations meet the
  // limit (each of them has been the one to fail), coarse ones above.
  std::vector<unsigned long long> limits;
  for (unsigned long long kb = 1024; kb < 16384; kb += 32) limits.push_back(kb * 1024);
  for (unsigned long long kb = 16384; kb <= 40960; kb += 1024) limits.push_back(kb * 1024);
  for (const unsigned long long limit : limits) {
    ProcessSetup setup;
    setup.address_space = limit;
    const ProgramResult run = RunProgramIn(ATLOCONV_PROGRAM, {"in.at", "out.bmp"}, dir.path().string(), setup);
    if (run.output.empty() && run.exit_code != 0 && run.term_signal == 0) continue;  // could not even start
    SCOPED_TRACE(setup.address_space);
    ++outcomes;
    EXPECT_EQ(run.term_signal, 0);
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 2 || run.exit_code == 3) << run.exit_code;
    EXPECT_TRUE(run.output.ends_with("\n") || run.output.ends_with(std::string(79, ' ') + "\r")) << run.output;
    EXPECT_EQ(run.errors, "");
  }
  EXPECT_GT(outcomes, 0);
}

}  // namespace

#endif  // _WIN32
