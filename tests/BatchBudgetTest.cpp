// The memory budget of the batch's pictures: a share goes at once when it
// fits what is left, to the byte, or when it runs alone; otherwise it waits
// until enough is given back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "batch/Budget.h"

namespace {

using atloconv::batch::MemoryBudget;
using namespace std::chrono_literals;

// Takes `share` of `budget` on a thread of its own; ready once taken. A share
// that is never taken leaves its thread waiting, which the failed check
// reports, rather than the test hanging.
std::future<void> TakeLater(const std::shared_ptr<MemoryBudget>& budget, std::uint64_t share) {
  std::promise<void> taken;
  std::future<void> ready = taken.get_future();
  std::thread([budget, share, taken = std::move(taken)]() mutable {
    budget->Acquire(share);
    taken.set_value();
  }).detach();
  return ready;
}

TEST(BatchBudget, AShareGoesWhenItFitsToTheByteOrRunsAlone) {
  struct Case {
    const char* what;
    std::uint64_t total;
    std::vector<std::uint64_t> held;
    std::uint64_t share;
    bool at_once;
  };
  const Case cases[] = {
      {"the whole budget", 100, {}, 100, true},
      {"just what is left", 100, {60}, 40, true},
      {"just what two leave", 100, {30, 30}, 40, true},
      {"a byte more than is left", 100, {60}, 41, false},
      {"more than the whole budget, alone", 100, {}, 150, true},
      {"more than the whole budget, beside another", 100, {1}, 150, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto budget = std::make_shared<MemoryBudget>(c.total);
    for (const std::uint64_t held : c.held) budget->Acquire(held);
    std::future<void> taken = TakeLater(budget, c.share);
    if (!c.at_once) {
      EXPECT_EQ(taken.wait_for(50ms), std::future_status::timeout) << "taken beside what is held";
      for (const std::uint64_t held : c.held) budget->Release(held);
    }
    ASSERT_EQ(taken.wait_for(20s), std::future_status::ready) << "still waiting";
    budget->Release(c.share);
    if (c.at_once) {
      for (const std::uint64_t held : c.held) budget->Release(held);
    }
  }
}

}  // namespace
