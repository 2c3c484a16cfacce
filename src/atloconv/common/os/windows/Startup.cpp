#include "common/os/Startup.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace atloconv::common::os {

namespace {

// Set once by PrepareProcess, before any handler is installed.
InterruptionCleanup g_cleanup = nullptr;

// Runs on a thread of its own while the main thread may still be writing:
// the temporary files are marked for deletion, which the system carries out
// when the process's handles close at exit.
BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (g_cleanup != nullptr) g_cleanup();
      ExitProcess(STATUS_CONTROL_C_EXIT);
    default:
      return FALSE;
  }
}

// Handles are not numbered like POSIX descriptors, so no file can take the
// place of a missing standard stream; the runtime's stream still needs
// something to write to.
void OpenIfClosed(int fd, FILE* stream, const char* mode) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle != -1 && handle != -2) return;
  FILE* reopened = nullptr;
  freopen_s(&reopened, "NUL", mode, stream);
}

}  // namespace

void PrepareProcess(InterruptionCleanup cleanup) {
  g_cleanup = cleanup;
  OpenIfClosed(0, stdin, "rb");
  OpenIfClosed(1, stdout, "wb");
  OpenIfClosed(2, stderr, "wb");
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// The console control handler runs on a thread of its own, which no mask of
// the saving thread would hold back.
void HoldInterruptions() noexcept {}

void ReleaseInterruptions() noexcept {}

void PauseFromSignal() noexcept { Sleep(1); }

void WaitForEnd() noexcept { Sleep(1000); }

void WriteStandardStreamFromSignal(int stream, const char* data, std::size_t size) noexcept {
  const HANDLE out = GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  while (size != 0 && out != nullptr && out != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    const DWORD chunk = size > 0x10000 ? 0x10000 : static_cast<DWORD>(size);
    if (!WriteFile(out, data, chunk, &written, nullptr) || written == 0) break;
    data += written;
    size -= written;
  }
}

}  // namespace atloconv::common::os
