// The whole run of the program, from the banner to the exit code.
#pragma once

#include "single/CommandLine.h"
#include "single/ExitCode.h"

namespace atloconv::single {

// Runs the converter as `command` says and returns the exit code. All
// output goes through the console layer, which the caller has set up
// (ConsoleInit).
ExitCode RunAtloconv(const CommandLine& command);

}  // namespace atloconv::single
