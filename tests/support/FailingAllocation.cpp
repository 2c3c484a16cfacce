#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The allocations still to go before the one that fails; below 0: none fails.
std::atomic<long> g_countdown{-1};
std::atomic<bool> g_struck{false};

void* Allocate(std::size_t size) {
  if (g_countdown.load(std::memory_order_relaxed) >= 0 && g_countdown.fetch_sub(1) == 0) {
    g_struck.store(true);
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;  // NOLINT(cppcoreguidelines-no-malloc)
  throw std::bad_alloc();
}

}  // namespace

// The replaced forms; the others (nothrow, arrays) come to these.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }                 // NOLINT(cppcoreguidelines-no-malloc)
void operator delete(void* block, std::size_t) noexcept { std::free(block); }    // NOLINT(cppcoreguidelines-no-malloc)
void operator delete[](void* block) noexcept { std::free(block); }               // NOLINT(cppcoreguidelines-no-malloc)
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }  // NOLINT(cppcoreguidelines-no-malloc)

namespace testing_support {

FailingAllocation::FailingAllocation(long at) noexcept {
  g_struck.store(false);
  g_countdown.store(at);
}

FailingAllocation::~FailingAllocation() { g_countdown.store(-1); }

bool FailingAllocation::struck() const noexcept { return g_struck.load(); }

}  // namespace testing_support
