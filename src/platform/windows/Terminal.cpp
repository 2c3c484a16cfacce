#include "platform/Terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace platform {

// The program writes "\n" line ends on every system: byte for byte the same
// output as on POSIX, which every Windows console and editor shows correctly.
void PrepareStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace platform
