/*
 * Undoes an unfinished output with one async-signal-safe system call, by name or by descriptor; a
 * failure is dropped.
 */
#include "common/os/PendingFiles.h"

#include <unistd.h>

namespace atloconv::common::os {

void RemovePendingFile(int folder, const char* name) noexcept { (void)::unlinkat(folder, name, 0); }

void EmptyPendingFile(int descriptor) noexcept { [[maybe_unused]] const int ignored = ::ftruncate(descriptor, 0); }

}  // namespace atloconv::common::os
