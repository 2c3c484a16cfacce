/*
 * Copies the POSIX arguments byte for byte, without argv's closing null.
 */
#include "cli/os/Arguments.h"

namespace atloconv::cli::os {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace atloconv::cli::os
