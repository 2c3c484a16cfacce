// What the machine lets this process use, for the batch's defaults.
#pragma once

#include <cstdint>

namespace atloconv::batch::os {

// The processors the process may run on (its affinity where the system has
// one), at least 1.
unsigned UsableCores() noexcept;

// The memory the process may use in bytes: the least of the machine's
// memory and the limits on the process (its address-space and data limits,
// its control group's memory limit); 0 when none can be told.
std::uint64_t UsableMemory() noexcept;

// The most files the process may hold open at once (its soft limit, raised
// to the hard one where allowed); 0 when it cannot be told.
std::uint64_t OpenFileLimit() noexcept;

// Makes the allocator keep one pool for every thread, so that the memory a
// picture frees on one thread is what the next picture takes on any other:
// with a pool per thread each keeps what its pictures freed, and the
// process grows past the budget. Call before the threads start.
void UseOneAllocatorPool() noexcept;

}  // namespace atloconv::batch::os
