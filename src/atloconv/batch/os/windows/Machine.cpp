#include "batch/os/Machine.h"

#include <windows.h>

#include <algorithm>
#include <thread>

namespace atloconv::batch::os {

unsigned UsableCores() noexcept { return std::max(1u, std::thread::hardware_concurrency()); }

std::uint64_t UsableMemory() noexcept {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return std::min<std::uint64_t>(status.ullTotalPhys, status.ullTotalVirtual);
}

// Windows counts handles per process in the millions.
std::uint64_t OpenFileLimit() noexcept { return 0; }

// The process heap is one pool already.
void UseOneAllocatorPool() noexcept {}

}  // namespace atloconv::batch::os
