#include "batch/Committer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <utility>

#include "os/StagedOutput.h"

namespace atloconv::batch {

namespace {

using Clock = std::chrono::steady_clock;

// At most this many files are synced side by side (SyncMethod::kFiles).
constexpr std::size_t kSyncThreads = 16;

void Fail(FinishedOutput& finished, const char* text) {
  finished.result.outcome = Outcome::kSaveFailed;
  // An empty text: no memory was left even for the reason.
  const bool known = *text != '\0';
  finished.result.status = known ? text : atlo::MessageText(atlo::IDS_ERR_SAVE_OUT_OF_MEMORY);
  finished.result.status_id = known ? atlo::IDS_ERR_FILE : atlo::IDS_ERR_SAVE_OUT_OF_MEMORY;
  finished.result.bytes = 0;
}

// Syncs the files of `group` whose `pending` flag is set, side by side.
void SyncEach(std::vector<FinishedOutput>& group, const std::vector<bool>& pending) {
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (pending[i]) todo.push_back(i);
  }
  std::vector<std::string> errors(group.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k = next.fetch_add(1); k < todo.size(); k = next.fetch_add(1)) {
      try {
        group[todo[k]].staged->MakeDurable();
      } catch (const std::exception& error) {
        errors[todo[k]] = error.what();
        if (errors[todo[k]].empty()) errors[todo[k]] = " ";
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t extra = std::min(todo.size(), kSyncThreads) - (todo.empty() ? 0 : 1);
  try {
    for (std::size_t t = 0; t < extra; ++t) threads.emplace_back(work);
  } catch (...) {  // NOLINT(bugprone-empty-catch): fewer threads do the same work
  }
  work();
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (!errors[i].empty()) Fail(group[i], errors[i].c_str());
  }
}

// Syncs each file system of `group` once; returns, for each output, whether
// it is still to be synced on its own (its file system could not be told,
// or its sync failed, so that a failure names its file).
std::vector<bool> SyncFileSystems(const std::vector<FinishedOutput>& group) {
  std::map<std::uint64_t, int> file_systems;  // one folder of each
  std::vector<std::uint64_t> device(group.size(), 0);
  std::vector<bool> known(group.size(), false);
  for (std::size_t i = 0; i < group.size(); ++i) {
    std::uint64_t node = 0;
    known[i] = atlo::os::FolderIdentity(group[i].staged->Folder(), device[i], node);
    if (known[i]) file_systems.emplace(device[i], group[i].staged->Folder());
  }
  std::map<std::uint64_t, bool> synced;
  for (const auto& [dev, folder] : file_systems) synced[dev] = atlo::os::SyncFileSystem(folder) == 0;
  std::vector<bool> pending(group.size(), true);
  for (std::size_t i = 0; i < group.size(); ++i) pending[i] = !known[i] || !synced[device[i]];
  return pending;
}

// A folder, as its file system and node; one that cannot be told is its own.
using FolderKey = std::pair<std::uint64_t, std::uint64_t>;

// Renames each output still converted over its name; returns the placed
// ones by folder.
std::map<FolderKey, std::vector<std::size_t>> PlaceAll(std::vector<FinishedOutput>& group) {
  std::map<FolderKey, std::vector<std::size_t>> folders;
  for (std::size_t i = 0; i < group.size(); ++i) {
    FinishedOutput& finished = group[i];
    if (finished.result.outcome != Outcome::kConverted) continue;
    try {
      FolderKey key{0, i};
      std::uint64_t dev = 0;
      std::uint64_t node = 0;
      if (atlo::os::FolderIdentity(finished.staged->Folder(), dev, node)) key = {dev, node};
      finished.staged->Place();
      folders[key].push_back(i);
    } catch (const std::exception& error) {
      Fail(finished, error.what());
    }
  }
  return folders;
}

// Syncs each folder of `folders` once; a failure fails its outputs.
void SyncFolders(std::vector<FinishedOutput>& group, const std::map<FolderKey, std::vector<std::size_t>>& folders) {
  for (const auto& [key, members] : folders) {
    const int err = atlo::os::SyncFolder(group[members.front()].staged->Folder());
    if (err == 0) continue;
    for (const std::size_t i : members) {
      try {
        Fail(group[i], atlo::FileError("replace", group[i].name, atlo::os::SystemErrorText(err)).what());
      } catch (const std::bad_alloc&) {
        Fail(group[i], "");
      }
    }
  }
}

}  // namespace

Committer::Committer(SyncMethod method, std::size_t group, std::function<void(Result&&)> done)
    : method_(method), group_(std::max<std::size_t>(group, 1)), done_(std::move(done)) {
  thread_ = std::thread([this] { Loop(); });
}

Committer::~Committer() { Finish(); }

void Committer::Add(FinishedOutput&& output) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.size() < group_; });
  waiting_.push_back(std::move(output));
  changed_.notify_all();
}

void Committer::Finish() {
  {
    const std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Committer::Loop() {
  for (;;) {
    std::vector<FinishedOutput> group;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !waiting_.empty() || finishing_; });
      if (waiting_.empty()) return;
      group.swap(waiting_);
    }
    changed_.notify_all();  // room for the workers again
    CommitGroup(group);
  }
}

void Committer::CommitGroup(std::vector<FinishedOutput>& group) { CommitOutputs(method_, group, done_); }

void CommitOutputs(SyncMethod method, std::vector<FinishedOutput>& group, const std::function<void(Result&&)>& done) {
  // The bytes first: nothing is renamed before every file's bytes are on
  // the disk.
  std::vector<bool> pending(group.size(), true);
  if (method == SyncMethod::kFileSystem) pending = SyncFileSystems(group);
  SyncEach(group, pending);
  // Then the names, and each folder's entries once all its renames are done,
  // before any of them is reported.
  SyncFolders(group, PlaceAll(group));
  for (FinishedOutput& finished : group) {
    finished.output.reset();  // removes a file not placed
    finished.hooks.reset();
    finished.result.microseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - finished.start).count());
    done(std::move(finished.result));
  }
}

}  // namespace atloconv::batch
