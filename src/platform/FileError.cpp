/*
 * Builds the whole message at construction, so what() only hands out a pointer to stored text.
 */
#include "FileError.h"

namespace platform {

namespace {
constexpr std::size_t kMaxDescription = 1023;
}

FileError::FileError(const char* op, const std::string& name, const std::string& reason) {
  // The fixed pieces take 13 bytes and the longest operation, "replace", 7: hence 20.
  text_.reserve(name.size() + reason.size() + 20);
  text_ += "Cannot ";
  text_ += op;
  text_ += " \"";
  text_ += name;
  text_ += "\": ";
  text_ += reason;
  text_ += '.';
  if (text_.size() > kMaxDescription) text_.resize(kMaxDescription);
}

void ThrowFileError(const char* op, const std::string& name, int code) {
  throw FileError(op, name, SystemErrorText(code));
}

}  // namespace platform
