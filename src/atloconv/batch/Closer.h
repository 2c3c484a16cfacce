// Releases the outputs the committer has put in place, away from its
// renames.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "batch/Committer.h"

namespace atloconv::batch {

// Destroys placed outputs on threads of its own. An output that replaced a
// file holds the old file open (see atlo::os::StagedOutput), and its last
// close frees the old blocks, which on a disk mounted with discard waits for
// the disk: done here, that wait holds up neither the renames nor the
// workers, and the closes of many old files wait side by side. Thread-safe.
class Closer {
 public:
  // `threads` closing threads (at least one); Take waits while `room`
  // outputs or more wait to be released.
  Closer(std::size_t threads, std::size_t room);
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer();  // releases what is left, then ends the threads

  // Hands in placed outputs (none of them armed any more).
  void Take(std::vector<StagedPart>&& parts);

 private:
  void Loop();

  std::size_t room_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StagedPart> parts_;
  bool finishing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace atloconv::batch
