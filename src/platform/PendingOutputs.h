// Outputs that are being written, so that an interrupted process can remove
// what it has not finished.
//
// A save arms a slot for its temporary file (or, for a file written in place,
// its descriptor) before the first byte is written and disarms it once the
// file is committed or given up. RemovePendingOutputs, called from a signal
// or console control handler, removes every armed temporary file and empties
// every armed in-place file. The slots are fixed, so arming allocates nothing
// and the handler needs nothing but async-signal-safe calls.
#pragma once

#include <cstddef>

namespace atlo::platform {

// One armed output; disarms itself when destroyed. Not copyable or movable:
// it lives next to the file it guards.
class PendingOutput {
 public:
  PendingOutput() = default;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput() { Disarm(); }

  // Arms a slot to remove the file `path` on interruption. Returns false when
  // every slot is taken or the name does not fit one; the output then goes
  // on unguarded. Arming twice replaces the earlier slot.
  bool ArmRemove(const char* path) noexcept;

  // Arms a slot to cut the open file `descriptor` to length 0 (POSIX only).
  bool ArmTruncate(int descriptor) noexcept;

  // Releases the slot; the handler no longer touches the file.
  void Disarm() noexcept;

 private:
  int slot_ = -1;
};

// Removes or empties every armed output. Async-signal-safe; may run on any
// thread and may run while the outputs are still being written.
void RemovePendingOutputs() noexcept;

// The longest path a slot holds, terminating NUL excluded.
inline constexpr std::size_t kPendingPathMax = 4095 + 64;

}  // namespace atlo::platform
