// The program's exit codes, as its help and manual page list them.
#pragma once

namespace atloconv::single {

enum class ExitCode : int {
  kDone = 0,                // the BMP was written, the file holds no image, or --help or --version
  kInvalidCommandLine = 1,  // too many arguments (or none at all, not even the program's name)
  kLoadFailed = 2,          // the Atlo file could not be loaded
  kSaveFailed = 3,          // the BMP could not be saved
  kNoArguments = 4,         // the program's name alone: the usage is printed
};

}  // namespace atloconv::single
