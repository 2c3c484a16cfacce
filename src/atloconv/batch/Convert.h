// One input of the batch, from the look at its header to its BMP.
#pragma once

#include <cstdint>
#include <functional>

#include "batch/Budget.h"
#include "batch/Committer.h"
#include "batch/Item.h"
#include "batch/Leftovers.h"
#include "batch/Options.h"
#include "batch/Result.h"

namespace atloconv::batch {

struct ConvertContext {
  const Options& options;
  MemoryBudget& budget;
  std::uint64_t memory_limit;          // a picture that needs more is refused at its header
  Committer* committer;                // null: each BMP commits with its own sync
  std::function<void(Result&&)> done;  // hears every result not handed to the committer
  LeftoverSweep& leftovers;            // visited with each BMP's name
};

// Converts `item` on the calling thread. The input is opened once, as the
// walk found it (os::InputFile), for the look at its header and the load; a
// member of a pack is read from its lent bytes, which go back (the member
// reset) once loaded.
// It is skipped when its BMP is up to date (unless --force: a regular file,
// no link, of the size the header gives, whose time is not older than the
// input's as the open file has it); refused at its header when it needs
// more than `memory_limit`; otherwise loaded within the budget and saved
// through the file sink, the BMP taking the input's time. A BMP whose
// commit is staged goes to the committer, which reports it; every other
// result goes to `done`. Throws nothing but std::bad_alloc.
void ConvertItem(const ConvertContext& context, Item& item);

// The result of an `item` whose conversion threw (no memory even for its
// result's texts): a load failure for want of memory.
Result FailedItem(const Item& item) noexcept;

}  // namespace atloconv::batch
