#include <cerrno>
#include <cstring>

#include "platform/FileError.h"

namespace platform {

std::string SystemErrorText(int code) {
  // The program is single-threaded, so strerror's static buffer is safe; it
  // also avoids the two incompatible strerror_r signatures.
  const char* text = std::strerror(code);
  return text != nullptr ? text : "Unknown error";
}

}  // namespace platform
