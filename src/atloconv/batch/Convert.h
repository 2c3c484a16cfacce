// One input of the batch, from the look at its header to its BMP.
#pragma once

#include <functional>

#include "batch/Budget.h"
#include "batch/Committer.h"
#include "batch/Leftovers.h"
#include "batch/Options.h"
#include "batch/Plan.h"
#include "batch/Result.h"

namespace atloconv::batch {

struct ConvertContext {
  const Options& options;
  MemoryBudget& budget;
  Committer* committer;                // null: each BMP commits with its own sync
  std::function<void(Result&&)> done;  // hears every result not handed to the committer
  LeftoverSweep& leftovers;            // visited with each BMP's name
};

// Converts `item` on the calling thread: skipped when its
// BMP is up to date (unless --force: a regular file of the size the header
// gives whose time is not older than the input's), and with --gallery its
// thumbnail too (a file not older than the input), otherwise loaded within
// the budget, and what is not up to date saved through the file sink. An
// input with outputs whose commit is staged goes to the committer, which
// reports it; every other result goes to `done`. Throws nothing but std::bad_alloc from the result's own strings.
void ConvertItem(const ConvertContext& context, Item&& item);

}  // namespace atloconv::batch
