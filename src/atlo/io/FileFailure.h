// The failure of one of the library's own files: a FileError with its parts
// kept, so that the status can carry the system's error number and a program
// can show the name its own way without taking the text apart.
#pragma once

#include <atloconv/AtloImage.h>

#include <string>

namespace atlo::io {

class FileFailure final : public FileError {
 public:
  // `op` is a static text. Throws std::bad_alloc.
  FileFailure(const char* op, const std::string& name, const std::string& reason, int system_error)
      : FileError(op, name, reason), parts_{op, name, reason, system_error} {}

  const FailureParts& parts() const noexcept { return parts_; }

 private:
  FailureParts parts_;
};

}  // namespace atlo::io
