/*
 * Undoes unfinished outputs, then writes out held console text.
 */
#include "common/Interruption.h"

#include "common/Console.h"
#include "common/PendingOutputs.h"

namespace atloconv::common {

void CleanUpInterruptedRun() noexcept {
  // Goes first, so a console write that blocks cannot leave partial files.
  RemovePendingOutputs();
  ConsoleFlushFromSignal();
}

}  // namespace atloconv::common
