// What the program does when memory is so short that the C++ runtime cannot
// even throw std::bad_alloc and calls std::terminate instead.
#pragma once

namespace atloconv {

// The stage of the run, for the last-resort handler to report in.
enum class RunStage {
  kStarting,  // before the load: nothing to report but the failure itself
  kLoading,   // Load is running: the load error block, exit code 2
  kSaving,    // SaveBmp is running: the save error block, exit code 3
};

// Installs the handler: it removes any output being written, prints the
// load or save error block with the out-of-memory text for the stage the
// run is in (naming the file as the program's messages do), writes out the
// console and ends the process with that stage's exit code, never aborting.
// `argc` and `argv` must outlive the run.
void InstallLastResort(int argc, char** argv);

// Tells the handler which stage the run has reached.
void EnterStage(RunStage stage) noexcept;

}  // namespace atloconv
