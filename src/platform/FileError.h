// The failure of a file operation, as the reader and writer report it.
#pragma once

#include <exception>
#include <string>

namespace platform {

// A failed file operation. what() reads `Cannot <op> "<name>": <reason>.`,
// the name exactly as the caller passed it and the reason the operating
// system's text for the error. The text is at most 1023 bytes: a name too
// long for that is shortened in its middle, where "..." stands for the bytes
// left out.
class FileError : public std::exception {
 public:
  // `op` is one of open, read, create, write, close, replace.
  FileError(const char* op, const std::string& name, const std::string& reason);

  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The operating system's text for error code `code` (errno on POSIX, the
// GetLastError value on Windows), without a trailing line end.
std::string SystemErrorText(int code);

// Throws FileError(op, name, SystemErrorText(code)).
[[noreturn]] void ThrowFileError(const char* op, const std::string& name, int code);

}  // namespace platform
