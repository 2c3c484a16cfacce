/*
 * Removes the armed pending outputs first, then flushes the console.
 */
#include "cli/Interruption.h"

#include "cli/Console.h"
#include "cli/PendingOutputs.h"

namespace atloconv::cli {

void CleanUpInterruptedRun() noexcept {
  RemovePendingOutputs();
  ConsoleFlushFromSignal();
}

}  // namespace atloconv::cli
