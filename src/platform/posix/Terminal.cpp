/*
 * Tests descriptor 1 itself; POSIX streams translate no line ends.
 */
#include "platform/Terminal.h"

#include <unistd.h>

namespace platform {

void PrepareStandardOutput() {}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace platform
