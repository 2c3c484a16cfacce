// The program's table of outputs being written, so that an interrupted
// process can remove what it has not finished.
//
// Each save passes a PendingOutput to its FileSink as the sink's hooks (or
// behind hooks that pass every call on): the sink arms it for its temporary
// file (or, for a file written in place, its descriptor) before the first
// byte is written and disarms it once the file is committed or given up. RemovePendingOutputs, called from a signal or
// console control handler, removes every armed temporary file and empties
// every armed in-place file. The slots are fixed, so arming allocates nothing
// and the handler needs nothing but async-signal-safe calls. The table is
// the same on every system; the calls that undo an output are in
// cli/os/PendingFiles.h.
#pragma once

#include <atloconv/AtloImage.h>

#include <atomic>
#include <cstddef>

#include "common/os/PendingFiles.h"

namespace atloconv::common {

// One armed output, as the handler finds it. Every member starts as zero
// bytes, so that a static table of them costs untouched zero pages.
struct PendingSlot {
  std::atomic<int> state{0};
  int descriptor = 0;                       // >= 0: empty it; otherwise remove `name`
  int folder = 0;                           // the folder that holds `name` (POSIX)
  char name[os::kPendingNameMax + 1] = {};  // as ArmRemove gave it
};

// Gives the table the `count` slots at `slots` (static, zero) in place of
// its own eight, for a program that saves more files at once. Call once, on
// the main thread, before any output is armed.
void UsePendingSlots(PendingSlot* slots, std::size_t count) noexcept;

// One save's slot; disarms itself when destroyed. Not copyable or movable:
// the sink that reports to it keeps its address.
class PendingOutput final : public atlo::FileSinkHooks {
 public:
  PendingOutput() = default;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput() override { PendingOutput::Disarm(); }

  // Holds back the signals that would end the process (see Startup.h) while
  // the sink creates its temporary file, so that none exists unarmed.
  void EnterCreate() noexcept override;
  void LeaveCreate() noexcept override;

  // Arms a slot to remove the temporary file, named as the hook's two
  // meanings say: the component `name` in the open `folder` on POSIX, the
  // whole path `name` in UTF-8 (`folder` -1) on Windows. The slot keeps the
  // name as given; os::RemovePendingFile makes it the system's call. When
  // every slot is taken or the name is longer than os::kPendingNameMax, the
  // output goes on unguarded. Arming twice replaces the earlier slot.
  void ArmRemove(int folder, const char* name) noexcept override;

  // Arms a slot to cut the open file `descriptor` to length 0 (POSIX).
  void ArmTruncate(int descriptor) noexcept override;

  // Releases the slot; the handler no longer touches the file.
  void Disarm() noexcept override;

 private:
  int slot_ = -1;
};

// Removes or empties every armed output. Async-signal-safe; may run on any
// thread and may run while the outputs are still being written.
void RemovePendingOutputs() noexcept;

}  // namespace atloconv::common
