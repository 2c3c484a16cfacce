// What the program does when the C++ runtime calls std::terminate: when
// memory is so short that the runtime cannot even throw std::bad_alloc, and
// when an exception escapes where none may (a function marked noexcept,
// say), which is a fault of the program.
#pragma once

#include "single/CommandLine.h"

namespace atloconv::single {

// The stage of the run, for the last-resort handler to report in.
enum class RunStage {
  kStarting,  // before the load: reported as the load's failure, exit code 2
  kLoading,   // Load is running: the load error block, exit code 2
  kSaving,    // SaveBmp is running: the save error block, exit code 3
};

// The status the handler reports when the runtime ended the run for
// anything but a std::bad_alloc.
inline constexpr const char* kInternalErrorStatus = "Internal error: the program stopped at an unexpected failure.";

// Installs the handler: it removes any output being written, prints the
// load or save error block for the stage the run is in (naming the file as
// the program's messages do), writes out the console and ends the process
// with that stage's exit code, never aborting. The block's status is the
// stage's out-of-memory text when the exception being handled is a
// std::bad_alloc, and kInternalErrorStatus otherwise (another exception,
// or std::terminate called with none). Allocates nothing. `command` must
// outlive the run; installing again replaces it.
void InstallLastResort(const CommandLine& command);

// Tells the handler which stage the run has reached.
void EnterStage(RunStage stage) noexcept;

}  // namespace atloconv::single
