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

struct ProgramLimits {
  // Address-space limit of the child in bytes, 0 for none; only where the
  // system has one (see HaveAddressSpaceLimit).
  unsigned long long address_space = 0;
};

// Runs `program` with `args` (not counting the program name) in the folder
// `cwd`, with standard input empty. When the environment variable
// ATLOCONV_TEST_WRAPPER is set (for example to a valgrind command line), its
// blank-separated words are put in front of the program.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                         const ProgramLimits& limits = {});

// True when RunProgram can limit a child's address space.
bool HaveAddressSpaceLimit();

// True when programs run under ATLOCONV_TEST_WRAPPER.
bool RunningWrapped();

}  // namespace testing_support
