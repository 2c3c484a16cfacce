// What an interrupted run of a program undoes before it ends.
#pragma once

namespace atloconv::common {

// Removes (or empties) every output being written (see PendingOutputs.h) and
// writes out the console text gathered so far (see Console.h). The cleanup a
// program hands to os::PrepareProcess; async-signal-safe.
void CleanUpInterruptedRun() noexcept;

}  // namespace atloconv::common
