// The reasons the system gives for the failures the tests provoke.
#pragma once

#include <string>

#include "os/SystemError.h"

namespace testing_support {

// The reason for opening a file that does not exist.
inline std::string NoSuchFile() {
#ifdef _WIN32
  return atlo::os::SystemErrorText(2);  // ERROR_FILE_NOT_FOUND
#else
  return "No such file or directory";
#endif
}

// The reason for creating a file in a folder that does not exist.
inline std::string NoSuchFolder() {
#ifdef _WIN32
  return atlo::os::SystemErrorText(3);  // ERROR_PATH_NOT_FOUND
#else
  return "No such file or directory";
#endif
}

}  // namespace testing_support
