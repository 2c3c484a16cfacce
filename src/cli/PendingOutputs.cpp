#include "cli/PendingOutputs.h"

#include <atomic>
#include <cstring>

#include "cli/os/PendingFiles.h"
#include "cli/os/Startup.h"

namespace atloconv::cli {

namespace {

// A slot goes free -> filling (owned by one arming thread) -> armed, and back
// to free. The handler touches only armed slots.
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  int descriptor = -1;                      // >= 0: empty it; otherwise remove `name`
  int folder = -1;                          // the folder that holds `name` (POSIX)
  char name[os::kPendingNameMax + 1] = {};  // as ArmRemove gave it
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slot states");

// Enough for the saves of a few threads at once; a save beyond them goes
// unguarded rather than failing.
constexpr int kSlots = 8;
Slot g_slots[kSlots];

int Claim() noexcept {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) return i;
  }
  return -1;
}

}  // namespace

void PendingOutput::EnterCreate() noexcept { os::HoldInterruptions(); }

void PendingOutput::LeaveCreate() noexcept { os::ReleaseInterruptions(); }

void PendingOutput::ArmRemove(int folder, const char* name) noexcept {
  Disarm();
  const std::size_t size = std::strlen(name);
  if (size > os::kPendingNameMax) return;
  const int slot = Claim();
  if (slot < 0) return;
  std::memcpy(g_slots[slot].name, name, size + 1);
  g_slots[slot].folder = folder;
  g_slots[slot].descriptor = -1;
  g_slots[slot].state.store(kArmed);
  slot_ = slot;
}

void PendingOutput::ArmTruncate(int descriptor) noexcept {
  Disarm();
  const int slot = Claim();
  if (slot < 0) return;
  g_slots[slot].name[0] = '\0';
  g_slots[slot].folder = -1;
  g_slots[slot].descriptor = descriptor;
  g_slots[slot].state.store(kArmed);
  slot_ = slot;
}

void PendingOutput::Disarm() noexcept {
  if (slot_ < 0) return;
  g_slots[slot_].state.store(kFree);
  slot_ = -1;
}

void RemovePendingOutputs() noexcept {
  for (Slot& slot : g_slots) {
    if (slot.state.load() != kArmed) continue;
    if (slot.descriptor >= 0) {
      os::EmptyPendingFile(slot.descriptor);
    } else {
      os::RemovePendingFile(slot.folder, slot.name);
    }
  }
}

}  // namespace atloconv::cli
