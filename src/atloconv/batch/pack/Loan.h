// A member's bytes lent to a worker: the pack's reader waits until the
// worker is done with them before it moves on in the archive.
#pragma once

#include <atloconv/AtloImage.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace atloconv::batch::pack {

class Loan {
 public:
  Loan() = default;
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;

  // `source` as a pointer whose last owner, when it lets go, gives it back
  // (it is not deleted). One loan at a time.
  std::shared_ptr<atlo::ReadSource> Lend(atlo::ReadSource& source) {
    {
      const std::lock_guard lock(mutex_);
      out_ = true;
    }
    return {&source, [this](atlo::ReadSource*) { GiveBack(); }};
  }

  // Waits until the lent source is given back.
  void Wait() {
    std::unique_lock lock(mutex_);
    back_.wait(lock, [&] { return !out_; });
  }

 private:
  // Notifies under the lock: the waiter may destroy the loan as soon as it
  // sees the source back.
  void GiveBack() noexcept {
    const std::lock_guard lock(mutex_);
    out_ = false;
    back_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable back_;
  bool out_ = false;
};

}  // namespace atloconv::batch::pack
