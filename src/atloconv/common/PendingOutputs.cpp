#include "common/PendingOutputs.h"

#include <atomic>
#include <cstring>

#include "common/os/PendingFiles.h"
#include "common/os/Startup.h"

namespace atloconv::common {

namespace {

// A slot goes free -> filling (owned by one arming thread) -> armed, and back
// to free. The handler touches only armed slots.
enum SlotState : int { kFree = 0, kFilling = 1, kArmed = 2 };

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slot states");

// Enough for the saves of a few threads at once; a save beyond them goes
// unguarded rather than failing. A program with more (see UsePendingSlots)
// brings a table of its own.
constexpr std::size_t kOwnSlots = 8;
PendingSlot g_own_slots[kOwnSlots];
PendingSlot* g_slots = g_own_slots;
std::size_t g_slot_count = kOwnSlots;

// The threads between EnterCreate and LeaveCreate, and whether the handler
// has begun. Another thread's handler waits for the first to come to 0, so
// that a temporary file created on one thread while another is interrupted
// is armed before the cleanup looks, and a file written in place on one
// thread is emptied only once its write is over (a write after the cut
// would leave the bytes after a hole); a create or write that begins after
// the handler has begun waits for the end of the process instead.
std::atomic<int> g_creating{0};
std::atomic<bool> g_stopping{false};
static_assert(std::atomic<bool>::is_always_lock_free);

int Claim() noexcept {
  for (std::size_t i = 0; i < g_slot_count; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kFilling)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

void UsePendingSlots(PendingSlot* slots, std::size_t count) noexcept {
  g_slots = slots;
  g_slot_count = count;
}

void PendingOutput::EnterCreate() noexcept {
  os::HoldInterruptions();
  g_creating.fetch_add(1);
  if (g_stopping.load()) {
    g_creating.fetch_sub(1);
    for (;;) os::WaitForEnd();  // the handler on another thread ends the process
  }
}

void PendingOutput::LeaveCreate() noexcept {
  g_creating.fetch_sub(1);
  os::ReleaseInterruptions();
}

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
  g_stopping.store(true);
  // A create or write in progress on this very thread (a fault inside it)
  // would never end: the wait gives up after about five seconds, long
  // enough for any other thread's write to end.
  for (int wait = 0; wait < 5000 && g_creating.load() != 0; ++wait) os::PauseFromSignal();
  for (std::size_t i = 0; i < g_slot_count; ++i) {
    PendingSlot& slot = g_slots[i];
    if (slot.state.load() != kArmed) continue;
    if (slot.descriptor >= 0) {
      os::EmptyPendingFile(slot.descriptor);
    } else {
      os::RemovePendingFile(slot.folder, slot.name);
    }
  }
}

}  // namespace atloconv::common
