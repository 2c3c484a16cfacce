// The temporary files that an earlier run, killed before it could remove
// them, left in the folders this run writes in: each folder is swept once,
// the first time one of its BMPs comes by, of the files no live save holds
// (see os::RemoveLeftoverTemporaries).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

#include "os/StagedOutput.h"

namespace atloconv::batch {

class LeftoverSweep {
 public:
  // Takes only files last changed before now.
  LeftoverSweep();

  // Sweeps the folder of the BMP `output` (named as `derived` says), unless
  // it has been swept already. Safe on any thread.
  void Visit(const std::string& output, const atlo::os::DerivedName& derived);

  // How many files the sweeps have removed so far.
  std::uint64_t removed() const noexcept { return removed_.load(); }

 private:
  std::int64_t start_;  // nanoseconds since 1970
  std::mutex mutex_;
  std::unordered_set<std::string> swept_;  // folders, as their BMPs name them
  std::atomic<std::uint64_t> removed_{0};
};

}  // namespace atloconv::batch
