// The operating system's error codes as the library's file failures.
#pragma once

#include <atloconv/AtloImage.h>

#include <cerrno>
#include <string>

#include "io/FileFailure.h"
#include "os/StagedOutput.h"

namespace atlo::os {

// Throws the FileError of `op` on `name` for `code`, with its parts.
[[noreturn]] inline void ThrowFileError(const char* op, const std::string& name, int code) {
  throw io::FileFailure(op, name, SystemErrorText(code), code);
}

}  // namespace atlo::os
