// The walk that finds where an output goes, on its own: each row a small
// tree and a name, and the folder and leaf the walk ends at, or its error.
// Then the changes another process can make between a look and its open,
// made at exactly that point through the file layer's seam: each is met by
// one defence of its own (the folder hop that follows no link, the leaf
// opened without following a link, the check that the opened file is the
// one looked at).
#include <gtest/gtest.h>

#ifndef _WIN32

#include <atloconv/AtloImage.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LookSeamOnce.h"
#include "TempDir.h"
#include "os/Files.h"
#include "os/SystemError.h"
#include "os/posix/LookSeam.h"
#include "os/posix/OutputFolder.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

constexpr int kNobody = 65534;
constexpr int kOtherUser = 65533;  // a third user; needs no account

// One entry of a tree: a folder (`path` ends in '/'), a link (`link` is its
// text, where '$' stands for the tree's own absolute path) or a file.
struct Node {
  std::string path;
  std::string link;
  mode_t mode = 0;  // 0 for the default
  int owner = -1;   // -1 for the test's own user
};

Node Folder(std::string path, mode_t mode = 0, int owner = -1) { return {std::move(path) + "/", "", mode, owner}; }
Node File(std::string path) { return {std::move(path), "", 0, -1}; }
Node Link(std::string path, std::string text, int owner = -1) { return {std::move(path), std::move(text), 0, owner}; }

std::string Expand(std::string text, const TempDir& dir) {
  for (std::size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, dir.path().string());
  return text;
}

// Makes `tree` in `dir`; false when an owner cannot be given away.
bool Make(const std::vector<Node>& tree, const TempDir& dir) {
  for (const Node& node : tree) {
    const std::string path = dir.File(node.path);
    if (node.path.back() == '/') {
      fs::create_directory(path);
    } else if (!node.link.empty()) {
      fs::create_symlink(Expand(node.link, dir), path);
    } else {
      WriteFile(path, {'o', 'l', 'd'});
    }
    if (node.mode != 0 && chmod(path.c_str(), node.mode) != 0) return false;
    if (node.owner >= 0 && lchown(path.c_str(), static_cast<uid_t>(node.owner), static_cast<gid_t>(node.owner)) != 0) {
      return false;
    }
  }
  return true;
}

// A chain of `links` links, c1 to cN, whose last leads to the file f.
std::vector<Node> Chain(int links) {
  std::vector<Node> tree{File("f")};
  for (int i = 1; i <= links; ++i) {
    // Appended, not added: GCC 12 warns of a false overlap in "c" + name.
    std::string name = "c";
    std::string text = "c";
    name.append(std::to_string(i));
    text.append(i < links ? std::to_string(i + 1) : std::string());
    tree.push_back(Link(name, i < links ? text : "f"));
  }
  return tree;
}

// A folder on the way renamed away and a link to the folder e put in its
// place, between its look and its open.
void SwapFolderDForALinkToE(int folder) {
  ASSERT_EQ(renameat(folder, "d", folder, "d.old"), 0);
  ASSERT_EQ(symlinkat("e", folder, "d"), 0);
}

struct WalkCase {
  const char* name;
  std::vector<Node> tree;
  std::string walked;  // in the tree, or from the root; '@' stands for an open descriptor of the file f
  int error;           // 0 when the walk finds a place
  std::string folder;  // of the place, in the tree; "" for one outside it
  std::string leaf;
  bool exists = true;
  bool needs_root = false;
  void (*swap)(int folder) = nullptr;  // at the folder hop d
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

const WalkCase kWalks[] = {
    {"File", {File("f")}, "f", 0, ".", "f"},
    {"NewName", {Folder("d")}, "d/new", 0, "d", "new", false},
    {"NewNameInAMissingFolder", {}, "no/new", ENOENT, "", ""},
    {"RelativeLinkText", {Folder("d"), File("d/f"), Link("l", "d/f")}, "l", 0, "d", "f"},
    {"AbsoluteLinkText", {Folder("d"), File("d/f"), Link("l", "$/d/f")}, "l", 0, "d", "f"},
    {"LinkToALink", {Folder("d"), File("d/f"), Link("d/l2", "f"), Link("l1", "d/l2")}, "l1", 0, "d", "f"},
    {"LinkAsAnEarlierComponent", {Folder("d"), File("d/f"), Link("l", "d")}, "l/f", 0, "d", "f"},
    {"LinkTextWithDotDot", {Folder("d"), Folder("e"), File("e/f"), Link("d/l", "../e/f")}, "d/l", 0, "e", "f"},
    {"FortyLinks", Chain(40), "c1", 0, ".", "f"},
    {"FortyOneLinks", Chain(41), "c1", ELOOP, "", ""},
    {"LinkThatLeadsToItself", {Link("l", "l")}, "l", ELOOP, "", ""},
    {"DanglingLinkLeadsToTheNewName", {Folder("d"), Link("l", "d/missing")}, "l", 0, "d", "missing", false},
    {"DanglingLinkIntoAMissingFolder", {Link("l", "no/missing")}, "l", ENOENT, "", ""},
    {"FolderThenDotDot", {Folder("a")}, "a/..", EISDIR, "", ""},
    {"DotDotOnTheWay", {Folder("a"), File("f")}, "a/../f", 0, ".", "f"},
    {"DotOnTheWay", {Folder("a"), File("a/f")}, "./a/./f", 0, "a", "f"},
    {"FolderWithATrailingSlash", {Folder("d")}, "d/", EISDIR, "", ""},
    {"FileWithATrailingSlash", {File("f")}, "f/", ENOTDIR, "", ""},
    {"FileAsAFolder", {File("f")}, "f/g", ENOTDIR, "", ""},
    {"LinkWithATrailingSlashInItsText", {File("f"), Link("l", "f/")}, "l", ENOTDIR, "", ""},
    {"OpenFileOfProc", {File("f")}, "/proc/self/fd/@", 0, "", "@"},
    {"FolderSwappedForALinkBetweenTwoLooks",
     {Folder("d"), File("d/f"), Folder("e"), File("e/f")},
     "d/f",
     0,
     "e",
     "f",
     true,
     false,
     SwapFolderDForALinkToE},
    {"StickyFoldersLinkOfAnotherUser",
     {File("f"), Folder("t", 01777), Link("t/l", "../f", kNobody)},
     "t/l",
     EACCES,
     "",
     "",
     true,
     true},
    {"StickyFoldersLinkOfAnotherUserOnTheWay",
     {Folder("d"), File("d/f"), Folder("t", 01777), Link("t/l", "../d", kNobody)},
     "t/l/f",
     EACCES,
     "",
     "",
     true,
     true},
    {"StickyFoldersLinkOfItsOwner",
     {File("f"), Folder("t", 01777, kNobody), Link("t/l", "../f", kNobody)},
     "t/l",
     0,
     ".",
     "f",
     true,
     true},
    {"StickyFoldersOwnLink", {File("f"), Folder("t", 01777), Link("t/l", "../f")}, "t/l", 0, ".", "f", true, false},
    // The link rule is for folders the group may write as well, as the rule
    // for planted files and FIFOs.
    {"GroupWritableStickyFoldersLinkOfAThirdUser",
     {File("f"), Folder("g", 01775, kOtherUser), Link("g/l", "../f", kNobody)},
     "g/l",
     EACCES,
     "",
     "",
     true,
     true},
    {"StickyFolderNoOtherMayWriteFollowsALinkOfAThirdUser",
     {File("f"), Folder("g", 01755, kOtherUser), Link("g/l", "../f", kNobody)},
     "g/l",
     0,
     ".",
     "f",
     true,
     true},
};

class OutputWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(OutputWalk, EndsWhereTheSystemWould) {
  const WalkCase& c = GetParam();
  if (c.needs_root && geteuid() != 0) GTEST_SKIP() << "needs root, to give links and folders to other users";
  TempDir dir;
  ASSERT_TRUE(Make(c.tree, dir));
  const int f = open(dir.File("f").c_str(), O_RDONLY | O_CLOEXEC);  // for '@'
  // Walked from the tree's folder, named from the root.
  std::string walked = c.walked.front() == '/' ? c.walked : Expand("$/" + c.walked, dir);
  if (const std::size_t at = walked.find('@'); at != std::string::npos) walked.replace(at, 1, std::to_string(f));

  atlo::os::OutputPlace place;
  int error = 0;
  if (c.swap != nullptr) {
    const OnceBetweenLookAndOpen swap(atlo::os::LookGap::kFolder, "d", c.swap);
    error = atlo::os::FindOutput(walked, place);
    EXPECT_TRUE(swap.fired());
  } else {
    error = atlo::os::FindOutput(walked, place);
  }
  EXPECT_EQ(error, c.error) << atlo::os::SystemErrorText(error);
  if (c.error == 0 && error == 0) {
    EXPECT_EQ(place.exists, c.exists);
    struct stat found {};
    ASSERT_EQ(fstat(place.folder.get(), &found), 0);
    struct stat expected {};
    if (c.leaf == "@") {
      // The open file itself, through the link of /proc that stands for it.
      ASSERT_EQ(fstat(f, &expected), 0);
      EXPECT_TRUE(place.open_file_link);
      EXPECT_EQ(place.st.st_ino, expected.st_ino);
      EXPECT_EQ(place.st.st_dev, expected.st_dev);
    } else {
      ASSERT_EQ(stat(dir.File(c.folder).c_str(), &expected), 0);
      EXPECT_EQ(found.st_ino, expected.st_ino) << "not the folder " << c.folder;
      EXPECT_EQ(place.leaf, c.leaf);
      EXPECT_FALSE(place.open_file_link);
      if (c.exists) {
        ASSERT_EQ(stat(dir.File(c.folder + "/" + c.leaf).c_str(), &expected), 0);
        EXPECT_EQ(place.st.st_ino, expected.st_ino);
      }
    }
  }
  if (f >= 0) close(f);
}

INSTANTIATE_TEST_SUITE_P(Trees, OutputWalk, ::testing::ValuesIn(kWalks),
                         [](const auto& test) { return std::string(test.param.name); });

// A name the program derived rather than the user named: after its given
// part no link is followed (but folders with follow_folders), the leaf is
// no link, and missing folders are made when asked, through the same walk,
// so that a folder swapped for a link between its making (or its look) and
// its open is never entered.
struct DerivedCase {
  const char* name;
  std::vector<Node> tree;
  std::string walked;  // in the tree
  std::size_t given;   // bytes of `walked`
  bool make_folders;
  bool follow_folders;
  int error;
  std::string folder;  // of the place, in the tree
  std::string leaf;
  void (*swap)(int folder) = nullptr;  // at the folder hop d
};

void PrintTo(const DerivedCase& c, std::ostream* out) { *out << c.name; }

const DerivedCase kDerived[] = {
    {"LinkAsTheLeafIsRefused", {File("f"), Link("l", "f")}, "l", 0, false, true, ELOOP, "", ""},
    {"LinkAsAFolderIsRefused", {Folder("d"), File("d/f"), Link("l", "d")}, "l/f", 0, false, false, ELOOP, "", ""},
    {"LinkAsAFolderIsFollowedWhenAsked",
     {Folder("d"), File("d/f"), Link("l", "d")},
     "l/f",
     0,
     false,
     true,
     0,
     "d",
     "f"},
    {"LinkInTheGivenPartIsFollowed",
     {Folder("d"), Folder("d/s"), Link("l", "d")},
     "l/s/new",
     1,
     false,
     false,
     0,
     "d/s",
     "new"},
    {"MissingFoldersAreMade", {Folder("o")}, "o/a/b/new", 1, true, false, 0, "o/a/b", "new"},
    {"MissingFoldersAreNotMadeUnlessAsked", {Folder("o")}, "o/a/new", 1, false, false, ENOENT, "", ""},
    {"MissingGivenFolderIsNotMade", {}, "o/a/new", 1, true, false, ENOENT, "", ""},
    {"FolderSwappedForALinkIsNotEntered",
     {Folder("d"), Folder("e")},
     "d/new",
     0,
     false,
     false,
     ELOOP,
     "",
     "",
     SwapFolderDForALinkToE},
    {"FolderMadeThenSwappedForALinkIsNotEntered",
     {Folder("o"), Folder("o/e")},
     "o/d/new",
     1,
     true,
     false,
     ELOOP,
     "",
     "",
     SwapFolderDForALinkToE},
};

class DerivedWalk : public ::testing::TestWithParam<DerivedCase> {};

TEST_P(DerivedWalk, FollowsNoLinkAfterTheGivenPart) {
  const DerivedCase& c = GetParam();
  TempDir dir;
  ASSERT_TRUE(Make(c.tree, dir));
  atlo::os::DerivedName derived;
  derived.given = dir.path().string().size() + 1 + c.given;
  derived.make_folders = c.make_folders;
  derived.follow_folders = c.follow_folders;
  atlo::os::OutputPlace place;
  int error = 0;
  {
    const OnceBetweenLookAndOpen swap(
        atlo::os::LookGap::kFolder, "d", c.swap != nullptr ? c.swap : [](int) {});
    error = atlo::os::FindOutput(dir.File(c.walked), derived, place);
    if (c.swap != nullptr) {
      EXPECT_TRUE(swap.fired());
    }
  }
  EXPECT_EQ(error, c.error) << atlo::os::SystemErrorText(error);
  if (c.error == 0 && error == 0) {
    struct stat found {};
    struct stat expected {};
    ASSERT_EQ(fstat(place.folder.get(), &found), 0);
    ASSERT_EQ(stat(dir.File(c.folder).c_str(), &expected), 0);
    EXPECT_EQ(found.st_ino, expected.st_ino) << "not the folder " << c.folder;
    EXPECT_EQ(place.leaf, c.leaf);
    EXPECT_TRUE(place.derived);
  }
  // Nothing was made inside the folder a link led to.
  for (const char* linked : {"e", "o/e"}) {
    if (fs::exists(dir.File(linked))) {
      EXPECT_TRUE(fs::is_empty(dir.File(linked))) << linked;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, DerivedWalk, ::testing::ValuesIn(kDerived),
                         [](const auto& test) { return std::string(test.param.name); });

// The effective user and group of this process, `user` for the life of the
// object (root only), so that the file layer decides as that user would;
// root again meanwhile inside Root().
class ActingAs {
 public:
  explicit ActingAs(int user) : user_(static_cast<uid_t>(user)) { Become(user_); }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
  ~ActingAs() { Become(0); }
  template <typename Act>
  void Root(Act act) {
    Become(0);
    act();
    Become(user_);
  }

 private:
  static void Become(uid_t user) {
    // Back to root first: only root may take another group.
    ASSERT_EQ(seteuid(0), 0);
    ASSERT_EQ(setegid(user), 0);
    ASSERT_EQ(seteuid(user), 0);
  }
  uid_t user_;
};

// A save of a few bytes to `name` through the file layer: "" when it is
// committed, else the message of the failure.
std::string Save(const std::string& name) {
  try {
    auto output = atlo::os::CreateOutputFile(name, nullptr);
    static const std::uint8_t kNew[] = {'n', 'e', 'w'};
    output->Write(kNew, sizeof kNew);
    output->Commit();
    return "";
  } catch (const atlo::FileError& e) {
    return e.what();
  }
}

std::string Text(const std::string& name) {
  const std::vector<std::uint8_t> bytes = ReadFile(name);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each case needs root, to give files and links to other users; the sticky
// folder t is root's and anyone may write it.
class LookThenOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files and links to other users";
    fs::create_directory(dir_.File("t"));
    ASSERT_EQ(chmod(dir_.File("t").c_str(), 01777), 0);
  }
  TempDir dir_;
};

// Another user's file renamed over the found one before its in-place open:
// the file opened is not the one looked at, so the save looks again, and
// there it finds a file it may not open.
TEST_F(LookThenOpen, FileRenamedOverTheFoundOneIsNeverWritten) {
  // Root's file in root's sticky folder, which nobody writes in place.
  WriteFile(dir_.File("t/out.bmp"), {'o', 'l', 'd'});
  ASSERT_EQ(chmod(dir_.File("t/out.bmp").c_str(), 0666), 0);
  WriteFile(dir_.File("t/planted"), {'o', 't', 'h', 'e', 'r'});
  ASSERT_EQ(chmod(dir_.File("t/planted").c_str(), 0666), 0);
  ASSERT_EQ(chown(dir_.File("t/planted").c_str(), kOtherUser, kOtherUser), 0);
  ActingAs nobody(kNobody);
  const OnceBetweenLookAndOpen swap(atlo::os::LookGap::kFound, "out.bmp", [&nobody](int folder) {
    nobody.Root([folder] { ASSERT_EQ(renameat(folder, "planted", folder, "out.bmp"), 0); });
  });
  const std::string failure = Save(dir_.File("t/out.bmp"));
  EXPECT_TRUE(swap.fired());
  EXPECT_TRUE(failure.ends_with(": Permission denied.")) << failure;
  EXPECT_EQ(Text(dir_.File("t/out.bmp")), "other");
  EXPECT_EQ(Names(dir_.File("t")), std::vector<std::string>{"out.bmp"});
}

// Root's file swapped for another user's link to a FIFO, before the found
// file is opened: the open follows no link, so the save looks again, where
// the link's owner keeps it out. (The test holds the FIFO's reading end, so
// that a save that did open it could not wait for a reader for ever.)
TEST_F(LookThenOpen, LinkToAFifoSwappedInIsNeverOpened) {
  WriteFile(dir_.File("t/out.bmp"), {'o', 'l', 'd'});
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int events = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  ASSERT_GE(inotify_add_watch(events, fifo.c_str(), IN_OPEN), 0);
  const OnceBetweenLookAndOpen swap(atlo::os::LookGap::kFound, "out.bmp", [&fifo](int folder) {
    ASSERT_EQ(unlinkat(folder, "out.bmp", 0), 0);
    ASSERT_EQ(symlinkat(fifo.c_str(), folder, "out.bmp"), 0);
    ASSERT_EQ(fchownat(folder, "out.bmp", kNobody, kNobody, AT_SYMLINK_NOFOLLOW), 0);
  });
  const std::string failure = Save(dir_.File("t/out.bmp"));
  EXPECT_TRUE(swap.fired());
  EXPECT_TRUE(failure.ends_with(": Permission denied.")) << failure;
  char event[sizeof(inotify_event) + 256];
  EXPECT_LT(read(events, event, sizeof event), 0) << "the FIFO was opened";
  close(events);
  close(reader);
  EXPECT_EQ(Names(dir_.File("t")), std::vector<std::string>{"out.bmp"});
}

// A folder on the way swapped for another user's link into that user's
// folder, between its look and its open as the next hop: the hop follows no
// link, so the walk looks again, where the link's owner keeps it out.
TEST_F(LookThenOpen, FolderSwappedForALinkIntoAnotherUsersFolderIsNotEntered) {
  fs::create_directory(dir_.File("t/sub"));
  fs::create_directory(dir_.File("theirs"));
  ASSERT_EQ(chown(dir_.File("theirs").c_str(), kNobody, kNobody), 0);
  const std::string theirs = dir_.File("theirs");
  const OnceBetweenLookAndOpen swap(atlo::os::LookGap::kFolder, "sub", [&theirs](int folder) {
    ASSERT_EQ(renameat(folder, "sub", folder, "sub.old"), 0);
    ASSERT_EQ(symlinkat(theirs.c_str(), folder, "sub"), 0);
    ASSERT_EQ(fchownat(folder, "sub", kNobody, kNobody, AT_SYMLINK_NOFOLLOW), 0);
  });
  const std::string failure = Save(dir_.File("t/sub/out.bmp"));
  EXPECT_TRUE(swap.fired());
  EXPECT_TRUE(failure.ends_with(": Permission denied.")) << failure;
  EXPECT_TRUE(fs::is_empty(theirs));
  EXPECT_TRUE(fs::is_empty(dir_.File("t/sub.old")));
}

}  // namespace

#endif  // _WIN32
