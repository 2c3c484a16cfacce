/*
 * Asks `isatty` about each stream; the Prepare functions are empty because POSIX streams translate
 * no line ends.
 */
#include "common/os/Terminal.h"

#include <unistd.h>

namespace atloconv::common::os {

void PrepareStandardOutput() {}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void PrepareStandardError() {}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace atloconv::common::os
