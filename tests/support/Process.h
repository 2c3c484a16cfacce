// Runs a program and captures its standard output, for end-to-end tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"  // IWYU pragma: export (where the programs the tests start are)

namespace testing_support {

struct ProgramResult {
  int exit_code = -1;   // -1 when it did not exit normally
  int term_signal = 0;  // the signal that ended it, if one did (POSIX)
  std::string output;   // every byte written to standard output
  std::string errors;   // every byte written to standard error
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

// How RunProgramIn starts a program and treats its standard output (POSIX).
struct ProcessSetup {
  enum class Output {
    kCapture,  // a file, read back into ProgramResult::output
    kClosed,   // closed when the program starts
    kPipe,     // a pipe; the reader takes pipe_read_limit bytes, then goes away
    kNull,     // the null device
  };
  Output output = Output::kCapture;
  std::size_t pipe_read_limit = static_cast<std::size_t>(-1);
  unsigned long long file_size_limit = 0;  // RLIMIT_FSIZE in bytes, 0 for none
  unsigned long long address_space = 0;    // RLIMIT_AS in bytes, 0 for none
  unsigned long long open_files = 0;       // RLIMIT_NOFILE, soft and hard, 0 for none
  int ignored_signal = 0;                  // ignored when the program starts
  // Sent once `ready` holds (polled for up to 20 s). With a pipe the reader
  // waits until then, so a program that writes a lot stalls on the full pipe.
  int signal = 0;
  std::function<bool()> ready;
  // Called once `ready` holds (before the signal, if any), while the program
  // runs: a change to its files at a moment of its run.
  std::function<void()> meanwhile;
  // When root: run the program as this user id (and group), from a copy that
  // user can reach (see CopyOfProgramFor; ProgramResult::errors says why
  // when there is none).
  int user = -1;
  // Standard error is the same open file as standard output (2>&1), so
  // ProgramResult::errors stays empty.
  bool errors_to_output = false;
  // When not zero: a program still running this long after its start is
  // killed (SIGKILL, which ProgramResult::term_signal then shows), so that a
  // program that hangs fails its case rather than stopping the tests.
  std::chrono::milliseconds timeout{0};
};

// Runs `program` with `args` in `cwd` as `setup` says (POSIX only; see
// RunProgram for the wrapper).
ProgramResult RunProgramIn(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                           const ProcessSetup& setup);

// True when RunProgram can limit a child's address space.
bool HaveAddressSpaceLimit();

// True when this build runs under the address sanitizer, which needs more
// address space than a tightly limited program has.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

// True when programs run under ATLOCONV_TEST_WRAPPER.
bool RunningWrapped();

}  // namespace testing_support
