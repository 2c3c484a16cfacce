#include "os/SystemError.h"

#include <cstring>

namespace atlo::os {

namespace {

// strerror_r comes in two kinds: the XSI one returns 0 and fills the buffer,
// GNU's returns the text (which may or may not be the buffer). Overloads on
// the result pick whichever this C library has.
[[maybe_unused]] const char* TextOf(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* TextOf(const char* result, const char*) { return result; }

}  // namespace

std::string SystemErrorText(int code) {
  // strerror's shared buffer would not be safe with saves on several threads.
  char buffer[256] = {};
  const char* text = TextOf(::strerror_r(code, buffer, sizeof buffer), buffer);
  return text != nullptr && text[0] != '\0' ? text : "Unknown error " + std::to_string(code);
}

}  // namespace atlo::os
