// Allocations that fail on purpose, to show what a refusal for memory at
// each step leaves behind. The test program that uses this replaces the
// global operator new (FailingAllocation.cpp); it allocates as usual, through
// malloc, while no FailingAllocation lives.
#pragma once

namespace testing_support {

// While it lives, the allocation through operator new numbered `at` (0 the
// first after its making, on any thread) throws std::bad_alloc, and only
// that one. One at a time.
class FailingAllocation {
 public:
  explicit FailingAllocation(long at) noexcept;
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
  ~FailingAllocation();

  // Whether the allocation numbered `at` came, and failed.
  bool struck() const noexcept;
};

}  // namespace testing_support
