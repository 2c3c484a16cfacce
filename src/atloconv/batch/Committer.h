// Makes finished BMPs durable together, then puts them in place: the
// batch's replacement for one sync per file.
#pragma once

#include <atloconv/AtloImage.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/Options.h"
#include "batch/Result.h"
#include "common/PendingOutputs.h"
#include "os/StagedOutput.h"

namespace atloconv::batch {

class Closer;

// One output whose bytes are written and whose Commit has been staged: not
// yet synced, its name not yet replaced; its temporary file is still armed
// for removal in `hooks`.
struct StagedPart {
  std::unique_ptr<atlo::FileSinkHooks> hooks;  // a common::PendingOutput, or hooks that pass on to one
  std::unique_ptr<atlo::os::OutputMode> mode;  // the sink's, which keeps the output; goes before `hooks`
  atlo::os::StagedOutput* staged = nullptr;    // in `mode`
  std::string name;                            // the output's, for messages
  bool png = false;                            // the result's png_output (with --format both)
  bool companion = false;                      // made beside the outputs (a thumbnail, a page): its bytes uncounted
  bool failed = false;                         // its sync failed: not to be placed
};

// The staged outputs of one input (its BMP, its PNG or both, and its
// thumbnail with --gallery) and its result: converted so far, or skipped
// when only a thumbnail of up to date outputs was made.
struct FinishedOutput {
  std::vector<StagedPart> parts;
  Result result;
  std::chrono::steady_clock::time_point start;
};

// On a thread of its own, takes every finished input handed in so far (at
// most `group` at once, and once the first of them has waited a little for
// others), makes all their bytes durable (`method`: one syncfs per file
// system, or the files' own syncs side by side), renames each over its name,
// then syncs each folder once. So after a crash a name holds its old file or
// the whole new one, and a BMP is reported converted only once its name is
// durable. `done` hears each result, on the committer's thread. The placed
// outputs are then released on `closers` threads of their own (see Closer),
// at most `group` waiting for them. So each input holds its outputs'
// descriptors (three each, see atlo::os::StagedOutput) in at most four
// groups at once: waiting, being committed, and up to two being released.
class Committer {
 public:
  Committer(SyncMethod method, std::size_t group, std::size_t closers, std::function<void(Result&&)> done);
  Committer(const Committer&) = delete;
  Committer& operator=(const Committer&) = delete;
  ~Committer();  // Finish

  // Hands in one output; waits while `group` are waiting already.
  void Add(FinishedOutput&& output);

  // Commits what is left, releases it and ends the threads.
  void Finish();

 private:
  void Loop();

  SyncMethod method_;
  std::size_t group_;
  std::function<void(Result&&)> done_;
  std::unique_ptr<Closer> closer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FinishedOutput> waiting_;
  std::chrono::steady_clock::time_point first_;  // when the first of `waiting_` came
  bool finishing_ = false;
  std::thread thread_;
};

// What the committer does with each group, on the calling thread: makes the
// bytes of `group` durable (`method`), renames each output over its name,
// syncs each folder once, then gives each result to `done`. With
// SyncMethod::kEach and a group of one, a BMP's own commit, as atloconv
// makes it, but with its folder synced before it is reported. With
// `placed`, the outputs put in place go there, for the caller to release;
// otherwise they are released here, before their reports.
void CommitOutputs(SyncMethod method, std::vector<FinishedOutput>& group, const std::function<void(Result&&)>& done,
                   std::vector<StagedPart>* placed = nullptr);

}  // namespace atloconv::batch
