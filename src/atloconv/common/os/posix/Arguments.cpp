/*
 * Copies the argument bytes unchanged into strings that no longer depend on `argv`.
 */
#include "common/os/Arguments.h"

namespace atloconv::common::os {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

}  // namespace atloconv::common::os
