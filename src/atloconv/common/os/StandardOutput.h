// Whether the run's BMP goes to the file that standard output is, and where
// the console's text can go instead.
#pragma once

#include <cstdint>

namespace atloconv::common::os {

// True when the open output `handle` (a descriptor on POSIX, a HANDLE on
// Windows, as atlo::FileSinkHooks::Opened gives it) is the same file as
// standard output: the same pipe, terminal or file, whichever descriptor
// reaches it. The null device is never counted: what goes there is lost
// anyway, mixed or not.
bool IsStandardOutput(std::intptr_t handle) noexcept;

// The same for the file `name` leads to now, links followed; false when it
// does not exist.
bool NameIsStandardOutput(const char* name) noexcept;

// True when standard error is open and is not the file standard output is.
bool StandardErrorIsSeparate() noexcept;

}  // namespace atloconv::common::os
