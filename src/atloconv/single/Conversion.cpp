/*
 * Saves a loaded image through a file sink and turns the outcome into an exit code. A picture of
 * zero width returns before the saving stage, so no output is opened for it. Failures, thrown or
 * returned, end in the error block writers.
 */
#include "single/Conversion.h"

#include <new>

#include "common/Console.h"
#include "common/PendingOutputs.h"
#include "common/ProgressDisplay.h"
#include "single/ErrorBlocks.h"
#include "single/LastResort.h"
#include "single/OutputWatch.h"

namespace atloconv::single {

using namespace atlo;

ExitCode ConvertToBmp(atlo::CAtloImage& image, const CommandLine& command) {
  common::ConsolePrint("Saving BMP...\n");
  if (image.m_bBlink) {
    common::ConsolePrint("Warning: Atlo has blinking enabled, blinking not supported in BMP.\n");
  }
  if (image.m_nWidth == 0) {
    common::ConsolePrint("Atlo has no image (Palette or Font only), saving to BMP not possible.\n");
    return ExitCode::kDone;
  }
  EnterStage(RunStage::kSaving);
  try {
    // The order matters: the hooks point to `pending` and the sink to the hooks, and destruction
    // runs in reverse.
    common::PendingOutput pending;  // what an interruption removes
    OutputWatch hooks(&pending);
    FileSink sink(OutputName(command), &hooks);
    atlo::FailureParts failure;
    atlo::CallOptions options;
    options.progress = common::SaveProgress;
    options.failure = &failure;
    if (!atlo::SaveBmp(image, sink, options)) return WriteSaveError(command, image.m_strStatus.c_str(), &failure);
  } catch (const std::bad_alloc&) {
    // Unwinding has already destroyed the sink, and this writer needs no memory.
    return WriteSaveOutOfMemory(command);
  }
  return ExitCode::kDone;
}

}  // namespace atloconv::single
