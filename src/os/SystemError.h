// The operating system's error codes as the library's file failures.
#pragma once

#include <atloconv/AtloImage.h>

#include <cerrno>
#include <string>

#include "io/FileFailure.h"

namespace atlo::os {

// The operating system's text for error code `code` (errno on POSIX, the
// GetLastError value on Windows), without a trailing line end.
std::string SystemErrorText(int code);

// The error code of a read or write of a file that is not open.
#ifdef _WIN32
inline constexpr int kNotOpen = 6;  // ERROR_INVALID_HANDLE
#else
inline constexpr int kNotOpen = EBADF;
#endif

// Throws the FileError of `op` on `name` for `code`, with its parts.
[[noreturn]] inline void ThrowFileError(const char* op, const std::string& name, int code) {
  throw io::FileFailure(op, name, SystemErrorText(code), code);
}

}  // namespace atlo::os
