/*
 * Keeps a locked count of memory taken; nonzero releases wake waiters to recheck it.
 */
#include "batch/Budget.h"

namespace atloconv::batch {

void MemoryBudget::Acquire(std::uint64_t share) {
  std::unique_lock lock(mutex_);
  // While an oversized share runs, used_ exceeds total_ and the subtraction alone would wrap.
  freed_.wait(lock, [&] { return used_ == 0 || (used_ <= total_ && share <= total_ - used_); });
  used_ += share;
}

void MemoryBudget::Release(std::uint64_t share) noexcept {
  if (share == 0) return;
  {
    const std::lock_guard lock(mutex_);
    used_ -= share;
  }
  freed_.notify_all();
}

}  // namespace atloconv::batch
