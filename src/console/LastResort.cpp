/*
 * Ends the run with a message and an exit code when std::terminate is called. The handler takes no
 * arguments, so what it reports comes from the globals that InstallLastResort and EnterStage set
 * beforehand.
 */
#include "console/LastResort.h"

#include <atloconv/AtloImage.h>

#include <cstdlib>
#include <exception>

#include "console/Console.h"
#include "platform/PendingOutputs.h"

namespace atloconv {

using namespace atlo;

namespace {

int g_argc = 0;
char** g_argv = nullptr;
RunStage g_stage = RunStage::kStarting;

// Allocates nothing: the console formats into a fixed buffer.
[[noreturn]] void OnTerminate() {
  platform::RemovePendingOutputs();
  int code = 2;
  if (g_stage == RunStage::kSaving) {
    code = 3;
    if (g_argc == 3) {
      ConsolePrint("Error saving BMP: %s\n- %s\n", g_argv[2], MessageText(IDS_ERR_SAVE_OUT_OF_MEMORY));
    } else {
      // The name OutputName would build, formatted here without a std::string.
      ConsolePrint("Error saving BMP: %s.BMP\n- %s\n", g_argv[1], MessageText(IDS_ERR_SAVE_OUT_OF_MEMORY));
    }
  } else {
    // The argument list may hold no file name yet.
    const char* input = g_argc >= 2 ? g_argv[1] : "";
    ConsolePrint("Error loading Atlo: %s\n- %s\n", input, MessageText(IDS_ERR_OUT_OF_MEMORY));
  }
  ConsoleFinish();
  // Skips destructors and atexit handlers, hence the explicit ConsoleFinish before it.
  std::_Exit(code);
}

}  // namespace

void InstallLastResort(int argc, char** argv) {
  g_argc = argc;
  // Keeps the pointer, not a copy: the array must outlive the run.
  g_argv = argv;
  std::set_terminate(OnTerminate);
}

void EnterStage(RunStage stage) noexcept { g_stage = stage; }

}  // namespace atloconv
