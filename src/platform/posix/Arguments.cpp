/*
 * Copies argv unchanged into owned strings, the program name included.
 */
#include "platform/Arguments.h"

namespace atloconv::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace atloconv::platform
