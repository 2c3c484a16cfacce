/*
 * Ends the process with an error block when std::terminate is called, working from the arguments
 * and the stage stored here beforehand.
 */
#include "atloconv/LastResort.h"

#include <atloconv/AtloImage.h>

#include <cstdlib>
#include <exception>

#include "atloconv/ErrorBlocks.h"
#include "cli/Console.h"
#include "cli/PendingOutputs.h"

namespace atloconv {

using namespace atlo;

namespace {

int g_argc = 0;
char** g_argv = nullptr;
RunStage g_stage = RunStage::kStarting;

// Allocates nothing: the error blocks and the console need no memory.
[[noreturn]] void OnTerminate() {
  cli::RemovePendingOutputs();
  // kStarting is reported as a failed load too.
  const int code = g_stage == RunStage::kSaving ? WriteSaveOutOfMemory(g_argc, g_argv)
                                                : WriteLoadOutOfMemory(g_argc >= 2 ? g_argv[1] : "");
  // std::_Exit runs no destructors or atexit handlers, so the console has to be finished first.
  cli::ConsoleFinish();
  std::_Exit(code);
}

}  // namespace

void InstallLastResort(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  std::set_terminate(OnTerminate);
}

void EnterStage(RunStage stage) noexcept { g_stage = stage; }

}  // namespace atloconv
