// The memory the pictures being converted may take at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace atloconv::batch {

// A picture takes its share before its load and gives it back once its
// cells are freed. A share that does not fit what is left waits; one larger
// than the whole budget waits until nothing else is taken and then runs
// alone. Thread-safe.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t total) noexcept : total_(total) {}
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  void Acquire(std::uint64_t share);
  void Release(std::uint64_t share) noexcept;

  std::uint64_t total() const noexcept { return total_; }

 private:
  std::uint64_t total_;
  std::uint64_t used_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
};

// Holds a share for its scope.
class BudgetShare {
 public:
  BudgetShare(MemoryBudget& budget, std::uint64_t share) : budget_(budget), share_(share) { budget_.Acquire(share_); }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;
  ~BudgetShare() { Release(); }
  void Release() noexcept {
    budget_.Release(share_);
    share_ = 0;
  }

 private:
  MemoryBudget& budget_;
  std::uint64_t share_;
};

}  // namespace atloconv::batch
