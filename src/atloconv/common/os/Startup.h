// What the program sets up in its process before it does anything else, and
// what its handler of fatal signals needs.
#pragma once

#include <cstddef>

namespace atloconv::common::os {

// Makes the process safe to run whatever state it was started in:
// - standard input, output and error are open (a closed one is opened on the
//   null device), so no file the program opens can take their place;
// - a reader of standard output or of a pipe output that goes away, and a
//   file-size limit, make writes fail instead of killing the process;
// - every other signal whose default action ends the process (all but
//   SIGKILL and SIGSTOP: an interruption, a timer, a CPU-time limit, a
//   user signal, and also a fault of the program itself such as SIGSEGV or
//   SIGABRT), and Ctrl+C, Ctrl+Break or closing the console on Windows,
//   calls `cleanup` (which undoes the outputs being written and writes out
//   the console text gathered so far), then ends the process as that signal
//   would have. A signal that was ignored when the process started stays
//   ignored.
// `cleanup` must be async-signal-safe: it may run in a signal handler, on
// any thread, while the program is in any state. Call once, first thing in
// main, on the main thread.
using InterruptionCleanup = void (*)() noexcept;
void PrepareProcess(InterruptionCleanup cleanup);

// Hold back, on the calling thread, the signals above, and let them through
// again: a held signal is handled at the release. Always called as a pair,
// not nested.
void HoldInterruptions() noexcept;
void ReleaseInterruptions() noexcept;

// For the handler of a fatal signal on one thread while another must wait
// for it to end the process (async-signal-safe): PauseFromSignal sleeps
// about a millisecond; WaitForEnd sleeps until the process ends, or returns
// early now and then.
void PauseFromSignal() noexcept;
void WaitForEnd() noexcept;

// Writes `size` bytes to standard output (`stream` 1) or standard error (2)
// from a signal handler: async-signal-safe, and never waits for a reader
// that does not read.
void WriteStandardStreamFromSignal(int stream, const char* data, std::size_t size) noexcept;

}  // namespace atloconv::common::os
