#include "common/os/Terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace atloconv::common::os {

namespace {

UINT g_old_output_code_page = 0;

void RestoreOutputCodePage() {
  if (g_old_output_code_page != 0) SetConsoleOutputCP(g_old_output_code_page);
}

void ShowUtf8() {
  if (g_old_output_code_page != 0) return;
  g_old_output_code_page = GetConsoleOutputCP();
  if (SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreOutputCodePage);
  } else {
    g_old_output_code_page = 0;
  }
}

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

// The program writes "\n" line ends on every system: byte for byte the same
// output as on POSIX, which every Windows console and editor shows correctly.
// Its texts are UTF-8 (names included), so a console shows them as UTF-8 for
// the length of the run and gets its own code page back at exit.
void PrepareStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  if (StandardOutputIsTerminal()) ShowUtf8();
}

bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

void PrepareStandardError() {
  _setmode(_fileno(stderr), _O_BINARY);
  if (StandardErrorIsTerminal()) ShowUtf8();
}

bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

}  // namespace atloconv::common::os
