// The whole run of atloconv-batch, from the command line to the exit code.
#pragma once

#include <string>
#include <vector>

namespace atloconv::batch {

// Runs the batch on `args` (UTF-8, the program's name not included) and
// returns the exit code: 0 every input converted or skipped, 1 a bad command
// line (nothing done), 2 an input failed to load, 3 an output failed to save
// (3 wins over 2). All output goes through the console layer, which the
// caller has set up (ConsoleInit); the caller has also prepared the process
// with the cleanup of the pending outputs (PrepareProcess).
int RunBatch(const std::vector<std::string>& args);

}  // namespace atloconv::batch
