// What the batch asks of the system that no file shows: the order of its
// syncs and renames, traced through the outputs' table of calls while the
// batch runs in this process. Each group of finished BMPs is made durable
// (one syncfs, or each file's own sync), then renamed into place, then each
// folder it was renamed into is synced; --sync each syncs every file just
// before its own rename.
#include <atloconv/AtloImage.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "AtloBuilder.h"
#include "BatchRun.h"
#include "TempDir.h"
#include "batch/Run.h"
#include "common/Console.h"
#include "os/posix/OutputCalls.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

enum class Kind { kFileSync, kFileSystemSync, kRename, kFolderSync };

struct Call {
  Kind kind;
  std::string path;  // the file or folder synced; the temporary file renamed
  std::string to;    // a rename's new name, in the same folder
};

std::mutex g_mutex;
std::vector<Call> g_calls;

// A file that a rename replaced, and whether it was still open in this
// process when the folder it was renamed in was synced.
struct Replaced {
  dev_t device;
  ino_t node;
  bool looked = false;  // a folder was synced after its rename
  bool held = false;
};
std::vector<Replaced> g_replaced;

// True when a descriptor of this process refers to the file `replaced`.
bool HeldOpen(const Replaced& replaced) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd", error)) {
    struct stat st {};
    if (::fstat(std::stoi(entry.path().filename().string()), &st) == 0 && st.st_dev == replaced.device &&
        st.st_ino == replaced.node) {
      return true;
    }
  }
  return false;
}

// The name the open descriptor `fd` has.
std::string PathOf(int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

void Record(Call call) {
  const std::lock_guard lock(g_mutex);
  g_calls.push_back(std::move(call));
}

int TracedSync(int fd) {
  Record({Kind::kFileSync, PathOf(fd), {}});
  return ::fsync(fd);
}

int TracedSyncFileSystem(int fd) {
  Record({Kind::kFileSystemSync, PathOf(fd), {}});
  return ::syncfs(fd);
}

int TracedSyncFolder(int fd) {
  Record({Kind::kFolderSync, PathOf(fd), {}});
  const int result = ::fsync(fd);
  const std::lock_guard lock(g_mutex);
  for (Replaced& replaced : g_replaced) {
    if (replaced.looked) continue;
    replaced.looked = true;
    replaced.held = HeldOpen(replaced);
  }
  return result;
}

int TracedRename(int folder, const char* from, const char* to) {
  std::string path = PathOf(folder);
  path += '/';
  path += from;
  Record({Kind::kRename, std::move(path), to});
  struct stat st {};
  if (::fstatat(folder, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const std::lock_guard lock(g_mutex);
    g_replaced.push_back({st.st_dev, st.st_ino});
  }
  return ::renameat(folder, from, folder, to);
}

// Runs the batch on `args` with its calls traced and its console text
// gathered; the exit code.
int TracedBatch(const std::vector<std::string>& args, std::string& text) {
  g_calls.clear();
  g_replaced.clear();
  const atlo::os::OutputCalls saved = atlo::os::g_output_calls;
  atlo::os::g_output_calls.sync = TracedSync;
  atlo::os::g_output_calls.rename = TracedRename;
  atlo::os::g_output_calls.sync_file_system = TracedSyncFileSystem;
  atlo::os::g_output_calls.sync_folder = TracedSyncFolder;
  const int code = BatchInProcess(args, text);
  atlo::os::g_output_calls = saved;
  return code;
}

// The calls of one group: its syncs of the bytes, its renames, its folders'
// syncs, in that order.
struct Group {
  std::vector<Call> data;
  std::vector<Call> renames;
  std::vector<Call> folders;
};

// Splits the trace where a sync of bytes follows a rename or a folder's sync.
// Calls out of order in a group (a rename before its bytes' sync, a folder's
// sync before a rename) show as a group that lacks what it needs.
std::vector<Group> Groups(const std::vector<Call>& calls) {
  std::vector<Group> groups;
  for (const Call& call : calls) {
    const bool data = call.kind == Kind::kFileSync || call.kind == Kind::kFileSystemSync;
    if (groups.empty() || (data && (!groups.back().renames.empty() || !groups.back().folders.empty())) ||
        (call.kind == Kind::kRename && !groups.back().folders.empty())) {
      groups.emplace_back();
    }
    Group& group = groups.back();
    (data ? group.data : call.kind == Kind::kRename ? group.renames : group.folders).push_back(call);
  }
  return groups;
}

// "p<i>.at", built by appending: GCC 12 takes "p" + std::to_string(i) for an
// overlapping copy (-Wrestrict), which the strict builds make an error.
std::string InputName(int i) {
  std::string name = "p";
  name += std::to_string(i);
  name += ".at";
  return name;
}

class BatchDurability : public ::testing::TestWithParam<std::string> {};

TEST_P(BatchDurability, BytesAreSyncedBeforeTheRenamesAndTheFoldersAfter) {
  const std::string& method = GetParam();
  TempDir dir;
  constexpr int kPerFolder = 40;
  for (const char* folder : {"a", "b"}) {
    fs::create_directory(dir.path() / folder);
    for (int i = 0; i < kPerFolder; ++i) {
      Bytes picture = AtloHeader(8, 3, 16, atlo::FLAG_NO_BLINK);
      for (int cell = 0; cell < 24; ++cell) Append(picture, {static_cast<std::uint8_t>(i + cell), 0x1E});
      WriteFile((dir.path() / folder / InputName(i)).string(), picture);
    }
  }
  const std::string a = (dir.path() / "a").string();
  const std::string b = (dir.path() / "b").string();
  std::string text;
  ASSERT_EQ(TracedBatch({"-q", "-j", "4", "--sync", method, a, b}, text), 0) << text;

  std::size_t renamed = 0;
  for (const Call& call : g_calls) renamed += call.kind == Kind::kRename ? 1 : 0;
  EXPECT_EQ(renamed, 2u * kPerFolder);
  for (const char* folder : {"a", "b"}) {
    for (int i = 0; i < kPerFolder; ++i) {
      EXPECT_TRUE(fs::exists(dir.path() / folder / (InputName(i) + ".BMP"))) << folder << i;
    }
  }

  if (method == "each") {
    // As atloconv does: each file synced before its own rename, no syncfs;
    // and its folder synced after the rename, before it is reported.
    std::set<std::string> synced;
    std::map<std::string, int> unsynced_renames;  // by folder
    for (const Call& call : g_calls) {
      EXPECT_NE(call.kind, Kind::kFileSystemSync);
      if (call.kind == Kind::kFileSync) synced.insert(call.path);
      if (call.kind == Kind::kRename) {
        EXPECT_TRUE(synced.contains(call.path)) << call.path << " renamed unsynced";
        ++unsynced_renames[fs::path(call.path).parent_path().string()];
      }
      if (call.kind == Kind::kFolderSync) unsynced_renames[call.path] = 0;
    }
    for (const auto& [folder, renames] : unsynced_renames) EXPECT_EQ(renames, 0) << folder;
    return;
  }
  const std::vector<Group> groups = Groups(g_calls);
  ASSERT_FALSE(groups.empty());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(testing::Message() << "group " << g);
    const Group& group = groups[g];
    EXPECT_FALSE(group.renames.empty());
    std::set<std::string> synced_files;
    std::size_t file_systems = 0;
    for (const Call& call : group.data) {
      if (call.kind == Kind::kFileSync) synced_files.insert(call.path);
      file_systems += call.kind == Kind::kFileSystemSync ? 1 : 0;
    }
    if (method == "filesystem") {
      // One file system here: one syncfs, and no file's own sync.
      EXPECT_EQ(file_systems, 1u);
      EXPECT_TRUE(synced_files.empty());
    } else {
      EXPECT_EQ(file_systems, 0u);
      for (const Call& rename : group.renames) {
        EXPECT_TRUE(synced_files.contains(rename.path)) << rename.path << " renamed unsynced";
      }
    }
    // Every folder renamed into is synced once, after the group's renames.
    std::map<std::string, int> folders;
    for (const Call& rename : group.renames) folders[fs::path(rename.path).parent_path().string()] = 0;
    for (const Call& call : group.folders) {
      EXPECT_TRUE(folders.contains(call.path)) << call.path << " synced, but nothing was renamed into it";
      ++folders[call.path];
    }
    for (const auto& [folder, syncs] : folders) EXPECT_EQ(syncs, 1) << folder;
  }
}

// The folders the batch makes under -o are synced into their parents, the
// deepest last, before any BMP in them is renamed into place.
TEST(BatchDurabilityOfFolders, FoldersMadeUnderTheOutputFolderAreSyncedIntoTheirParents) {
  TempDir dir;
  Bytes picture = AtloHeader(8, 3, 16, atlo::FLAG_NO_BLINK);
  for (int cell = 0; cell < 24; ++cell) Append(picture, {static_cast<std::uint8_t>(cell), 0x1E});
  fs::create_directories(dir.path() / "in/x/y");
  WriteFile((dir.path() / "in/x/y/p.at").string(), picture);
  fs::create_directory(dir.path() / "out");
  std::string text;
  ASSERT_EQ(TracedBatch({"-q", "-o", (dir.path() / "out").string(), (dir.path() / "in").string()}, text), 0) << text;
  ASSERT_TRUE(fs::exists(dir.path() / "out/x/y/p.at.BMP"));
  const auto index_of = [](Kind kind, const std::string& path) {
    for (std::size_t i = 0; i < g_calls.size(); ++i) {
      if (g_calls[i].kind == kind && g_calls[i].path == path) return i;
    }
    return g_calls.size();
  };
  const std::size_t out = index_of(Kind::kFolderSync, (dir.path() / "out").string());
  const std::size_t x = index_of(Kind::kFolderSync, (dir.path() / "out/x").string());
  std::size_t rename = g_calls.size();
  for (std::size_t i = 0; i < g_calls.size(); ++i) {
    if (g_calls[i].kind == Kind::kRename) rename = std::min(rename, i);
  }
  EXPECT_LT(out, x) << "out/x not synced into out first";
  EXPECT_LT(x, rename) << "out/x/y not synced into out/x before the BMP's rename";
}

// The last close of a replaced BMP frees its blocks, and on a disk mounted
// with discard waits for the disk: a rerun holds each old BMP open across its
// rename and its folder's sync, so that this happens away from the renames,
// and lets go of every one of them by the end.
TEST(BatchDurabilityOfReplaces, OldFilesAreReleasedOnlyAfterTheirFolderIsSynced) {
  TempDir dir;
  constexpr int kFiles = 20;
  for (int i = 0; i < kFiles; ++i) {
    Bytes picture = AtloHeader(8, 3, 16, atlo::FLAG_NO_BLINK);
    for (int cell = 0; cell < 24; ++cell) Append(picture, {static_cast<std::uint8_t>(i + cell), 0x1E});
    WriteFile((dir.path() / InputName(i)).string(), picture);
  }
  std::string text;
  ASSERT_EQ(TracedBatch({"-q", dir.path().string()}, text), 0) << text;
  EXPECT_TRUE(g_replaced.empty());
  ASSERT_EQ(TracedBatch({"-q", "--force", dir.path().string()}, text), 0) << text;
  ASSERT_EQ(g_replaced.size(), std::size_t{kFiles});
  for (const Replaced& replaced : g_replaced) {
    EXPECT_TRUE(replaced.looked && replaced.held) << "node " << replaced.node << " let go before its folder's sync";
    EXPECT_FALSE(HeldOpen(replaced)) << "node " << replaced.node << " still open";
  }
}

INSTANTIATE_TEST_SUITE_P(Sync, BatchDurability, ::testing::Values("filesystem", "files", "each"),
                         [](const auto& test) { return test.param; });

}  // namespace
