// The whole run of the program, from the banner to the exit code.
#pragma once

#include "atloconv/CommandLine.h"
#include "atloconv/ExitCode.h"

namespace atloconv {

// Runs the converter as `command` says and returns the exit code. All
// output goes through the console layer, which the caller has set up
// (ConsoleInit).
ExitCode RunAtloconv(const CommandLine& command);

}  // namespace atloconv
