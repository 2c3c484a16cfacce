// Runs a program and captures its standard output, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string output;  // every byte written to standard output
  std::string errors;  // every byte written to standard error
};

// Runs `program` with `args` (not counting the program name) in the folder
// `cwd`, with standard input empty.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace testing_support
