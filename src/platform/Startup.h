// What the program sets up in its process before it does anything else.
#pragma once

namespace atloconv::platform {

// Makes the process safe to run whatever state it was started in:
// - standard input, output and error are open (a closed one is opened on the
//   null device), so no file the program opens can take their place;
// - a reader of standard output or of a pipe output that goes away, and a
//   file-size limit, make writes fail instead of killing the process;
// - an interruption (SIGINT, SIGTERM, SIGHUP, SIGQUIT; Ctrl+C, Ctrl+Break or
//   closing the console on Windows) removes the outputs being written (see
//   PendingOutputs.h), then ends the process as that interruption would
//   have. A signal that was ignored when the process started stays ignored.
// Call once, first thing in main, on the main thread.
void PrepareProcess();

}  // namespace atloconv::platform
