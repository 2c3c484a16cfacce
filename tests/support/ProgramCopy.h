// A program run as another user (POSIX, as root). The build tree may lie in a
// folder no other user can enter (a clone inside a folder made by mktemp -d,
// or in root's home), so such a run starts a copy of the program, with the
// shared libraries it loads from where other users cannot read them, in a
// folder that every user can pass through.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct ProgramCopy {
  std::string path;          // the copy to start; "" when none could be made
  std::string library_path;  // for LD_LIBRARY_PATH, "" when it needs none
  std::string problem;       // why `user` cannot run it; "" when it can
};

// The copy of `program` for `user`: made on the first call for `program` in
// a fresh folder in the temporary folder (mode 0711), removed with it when
// the test process ends; started once as `user` to see that it runs.
const ProgramCopy& CopyOfProgramFor(const std::string& program, int user);

// The test process's environment ("NAME=value" entries) with the library
// path the copy needs.
std::vector<std::string> EnvironmentFor(const ProgramCopy& copy);

// A reason to skip a case that runs `program` as `user`, or "" when
// RunProgramIn can run it so.
std::string WhyCannotRunAs(const std::string& program, int user);

}  // namespace testing_support
