/*
 * Sweeps a folder once per run: the first caller claims it in a shared set, and later callers
 * return at once, even while that sweep still runs.
 */
#include "batch/Leftovers.h"

#include <chrono>

#include "batch/DerivedName.h"

namespace atloconv::batch {

LeftoverSweep::LeftoverSweep()
    : start_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                 .count()) {}

void LeftoverSweep::Visit(const std::string& output, const atlo::os::DerivedName& derived) {
  {
    const std::lock_guard lock(mutex_);
    if (!swept_.insert(output.substr(0, LeafStart(output))).second) return;
  }
  // Outside the lock, so a slow folder holds up no other.
  removed_.fetch_add(atlo::os::RemoveLeftoverTemporaries(output, derived, start_));
}

}  // namespace atloconv::batch
