#include "batch/Committer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <new>
#include <utility>

#include "batch/Closer.h"
#include "os/StagedOutput.h"

namespace atloconv::batch {

namespace {

using Clock = std::chrono::steady_clock;

// At most this many files are synced side by side (SyncMethod::kFiles).
constexpr std::size_t kSyncThreads = 16;

// How long the first output of a group waits for others before the group is
// committed (unless the group fills first).
constexpr std::chrono::milliseconds kGather{50};

// A staged output of `group`: its input's index and its own among the
// input's parts.
struct PartAt {
  std::size_t input;
  std::size_t part;
};
using Parts = std::vector<PartAt>;

StagedPart& PartOf(std::vector<FinishedOutput>& group, PartAt at) { return group[at.input].parts[at.part]; }

// Every staged output of `group`.
Parts AllParts(const std::vector<FinishedOutput>& group) {
  Parts parts;
  for (std::size_t i = 0; i < group.size(); ++i) {
    for (std::size_t p = 0; p < group[i].parts.size(); ++p) parts.push_back({i, p});
  }
  return parts;
}

// Fails output `at`: it is not placed, its bytes count as not written, and
// its input's result is save-failed (with the first failure's reason).
void Fail(std::vector<FinishedOutput>& group, PartAt at, const char* text) {
  StagedPart& part = PartOf(group, at);
  part.failed = true;
  Result& result = group[at.input].result;
  if (!part.companion) {
    std::uint64_t& bytes = part.png ? result.png_bytes : result.bytes;
    result.written -= std::min(result.written, bytes);
    bytes = 0;
  }
  if (result.outcome == Outcome::kSaveFailed) return;
  result.outcome = Outcome::kSaveFailed;
  result.png_failed = part.png;
  result.thumbnail_failed = part.companion;
  // An empty text: no memory was left even for the reason.
  const bool known = *text != '\0';
  result.status = known ? text : atlo::MessageText(atlo::IDS_ERR_SAVE_OUT_OF_MEMORY);
  result.status_id = known ? atlo::IDS_ERR_FILE : atlo::IDS_ERR_SAVE_OUT_OF_MEMORY;
}

// Syncs the outputs `todo` of `group`, side by side.
void SyncEach(std::vector<FinishedOutput>& group, const Parts& todo) {
  std::vector<std::string> errors(todo.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t k = next.fetch_add(1); k < todo.size(); k = next.fetch_add(1)) {
      try {
        PartOf(group, todo[k]).staged->MakeDurable();
      } catch (const std::exception& error) {
        errors[k] = error.what();
        if (errors[k].empty()) errors[k] = " ";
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
  for (std::size_t k = 0; k < todo.size(); ++k) {
    if (!errors[k].empty()) Fail(group, todo[k], errors[k].c_str());
  }
}

// Syncs each file system of the outputs `parts` once; returns those still
// to be synced on their own (their file system could not be told, or its
// sync failed, so that a failure names its file).
Parts SyncFileSystems(std::vector<FinishedOutput>& group, const Parts& parts) {
  std::map<std::uint64_t, int> file_systems;  // one folder of each
  std::vector<std::uint64_t> device(parts.size(), 0);
  std::vector<bool> known(parts.size(), false);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const int folder = PartOf(group, parts[k]).staged->Folder();
    std::uint64_t node = 0;
    known[k] = atlo::os::FolderIdentity(folder, device[k], node);
    if (known[k]) file_systems.emplace(device[k], folder);
  }
  std::map<std::uint64_t, bool> synced;
  for (const auto& [dev, folder] : file_systems) synced[dev] = atlo::os::SyncFileSystem(folder) == 0;
  Parts pending;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (!known[k] || !synced[device[k]]) pending.push_back(parts[k]);
  }
  return pending;
}

// A folder, as its file system and node; one that cannot be told is its own.
using FolderKey = std::pair<std::uint64_t, std::uint64_t>;

// Renames each output not failed over its name; returns the placed ones by
// folder.
std::map<FolderKey, Parts> PlaceAll(std::vector<FinishedOutput>& group, const Parts& parts) {
  std::map<FolderKey, Parts> folders;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    StagedPart& part = PartOf(group, parts[k]);
    if (part.failed) continue;
    try {
      FolderKey key{0, k};
      std::uint64_t dev = 0;
      std::uint64_t node = 0;
      if (atlo::os::FolderIdentity(part.staged->Folder(), dev, node)) key = {dev, node};
      part.staged->Place();
      folders[key].push_back(parts[k]);
    } catch (const std::exception& error) {
      Fail(group, parts[k], error.what());
    }
  }
  return folders;
}

// Syncs each folder of `folders` once; a failure fails its outputs.
void SyncFolders(std::vector<FinishedOutput>& group, const std::map<FolderKey, Parts>& folders) {
  for (const auto& [key, members] : folders) {
    const int err = atlo::os::SyncFolder(PartOf(group, members.front()).staged->Folder());
    if (err == 0) continue;
    for (const PartAt at : members) {
      try {
        Fail(group, at, atlo::FileError("replace", PartOf(group, at).name, atlo::os::SystemErrorText(err)).what());
      } catch (const std::bad_alloc&) {
        Fail(group, at, "");
      }
    }
  }
}

// Moves the placed outputs of `parts` to `placed`; one there is no memory
// for stays, to be released by the caller.
void Hand(std::vector<StagedPart>& parts, std::vector<StagedPart>& placed) noexcept {
  for (StagedPart& part : parts) {
    if (part.failed) continue;
    try {
      placed.push_back(std::move(part));
    } catch (const std::bad_alloc&) {
      return;
    }
  }
}

}  // namespace

Committer::Committer(SyncMethod method, std::size_t group, std::size_t closers, std::function<void(Result&&)> done)
    : method_(method),
      group_(std::max<std::size_t>(group, 1)),
      done_(std::move(done)),
      closer_(std::make_unique<Closer>(closers, group_)) {
  thread_ = std::thread([this] { Loop(); });
}

Committer::~Committer() { Finish(); }

void Committer::Add(FinishedOutput&& output) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return waiting_.size() < group_; });
  if (waiting_.empty()) first_ = Clock::now();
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
  closer_.reset();  // the last old files released
}

void Committer::Loop() {
  for (;;) {
    std::vector<FinishedOutput> group;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !waiting_.empty() || finishing_; });
      // The first output of a group waits a little for others, so that one
      // sync serves many: a crash loses at most that much more work.
      changed_.wait_until(lock, first_ + kGather, [&] { return waiting_.size() >= group_ || finishing_; });
      if (waiting_.empty()) return;
      group.swap(waiting_);
    }
    changed_.notify_all();  // room for the workers again
    std::vector<StagedPart> placed;
    CommitOutputs(method_, group, done_, &placed);
    closer_->Take(std::move(placed));
  }
}

void CommitOutputs(SyncMethod method, std::vector<FinishedOutput>& group, const std::function<void(Result&&)>& done,
                   std::vector<StagedPart>* placed) {
  // The bytes first: nothing is renamed before every file's bytes are on
  // the disk.
  const Parts parts = AllParts(group);
  SyncEach(group, method == SyncMethod::kFileSystem ? SyncFileSystems(group, parts) : parts);
  // Then the names, and each folder's entries once all its renames are done,
  // before any of them is reported.
  SyncFolders(group, PlaceAll(group, parts));
  for (FinishedOutput& finished : group) {
    if (placed != nullptr) Hand(finished.parts, *placed);
    finished.parts.clear();  // removes a file not placed
    finished.result.microseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - finished.start).count());
    done(std::move(finished.result));
  }
}

}  // namespace atloconv::batch
