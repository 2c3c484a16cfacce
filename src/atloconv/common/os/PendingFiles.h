// The system's half of the table of outputs being written (see
// cli/PendingOutputs.h): undoing one output when the run is interrupted.
// Both calls may run in a signal handler (POSIX) or the console control
// handler's thread (Windows), at any point of the run, and allocate nothing.
#pragma once

#include <cstddef>

namespace atloconv::common::os {

// The longest name an output can be armed with, terminating NUL excluded: a
// component on POSIX (the library's temporary names are far shorter; kept
// small, so that a table of many slots stays a few pages), a whole path on
// Windows.
#ifdef _WIN32
inline constexpr std::size_t kPendingNameMax = 4095 + 64;
#else
inline constexpr std::size_t kPendingNameMax = 255;
#endif

// Removes the temporary file an atlo::FileSinkHooks::ArmRemove call named:
// on POSIX the component `name` in the open folder `folder`; on Windows the
// whole path `name` in UTF-8 (`folder` is -1), at most kPendingNameMax bytes, converted to the system's
// form in a buffer of the call's own. Async-signal-safe; a failure is
// ignored, as nothing more can be done about it.
void RemovePendingFile(int folder, const char* name) noexcept;

// Cuts the file open as `descriptor`, which is being written in place, to
// length 0 (POSIX; Windows writes nothing in place, and does nothing here).
// Async-signal-safe; a failure is ignored.
void EmptyPendingFile(int descriptor) noexcept;

}  // namespace atloconv::common::os
