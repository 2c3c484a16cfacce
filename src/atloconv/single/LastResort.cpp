#include "single/LastResort.h"

#include <cstdlib>
#include <exception>
#include <new>

#include "common/Console.h"
#include "common/PendingOutputs.h"
#include "single/ErrorBlocks.h"
#include "single/ExitCode.h"

namespace atloconv::single {

namespace {

const CommandLine* g_command = nullptr;
RunStage g_stage = RunStage::kStarting;

// True when the exception the runtime is terminating for is a
// std::bad_alloc. The runtime handles that exception while it calls the
// handler, so a rethrow reaches it without copying it; with no exception at
// all, a rethrow would terminate again, so that case is asked first.
bool EndedForWantOfMemory() noexcept {
  if (std::current_exception() == nullptr) return false;
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Allocates nothing: the error blocks and the console need no memory.
[[noreturn]] void OnTerminate() {
  common::RemovePendingOutputs();
  const bool memory = EndedForWantOfMemory();
  const CommandLine none;
  const CommandLine& command = g_command != nullptr ? *g_command : none;
  ExitCode code = ExitCode::kLoadFailed;
  if (g_stage == RunStage::kSaving) {
    code = memory ? WriteSaveOutOfMemory(command) : WriteSaveError(command, kInternalErrorStatus);
  } else {
    code = memory ? WriteLoadOutOfMemory(command) : WriteLoadError(command, kInternalErrorStatus);
  }
  common::ConsoleFinish();
  std::_Exit(static_cast<int>(code));
}

}  // namespace

void InstallLastResort(const CommandLine& command) {
  g_command = &command;
  std::set_terminate(OnTerminate);
}

void EnterStage(RunStage stage) noexcept { g_stage = stage; }

}  // namespace atloconv::single
