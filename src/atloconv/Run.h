// The whole run of the program, from the banner to the exit code.
#pragma once

namespace atloconv {

// Runs the converter on the command line `argc`/`argv` (argv[0] the program's
// name) and returns the exit code: 0 done (or nothing to save), 1 bad command
// line, 2 load failed, 3 save failed, 4 no arguments. All output goes through
// the console layer, which the caller has set up (ConsoleInit).
int RunAtloconv(int argc, char** argv);

}  // namespace atloconv
