/*
 * Saves a loaded picture as a BMP and turns the outcome into an exit code. A picture of zero width
 * is done before the output is named; a failed save or a std::bad_alloc ends in the save error
 * block.
 */
#include "atloconv/Conversion.h"

#include <new>

#include "atloconv/ErrorBlocks.h"
#include "atloconv/LastResort.h"
#include "atloconv/OutputWatch.h"
#include "cli/Console.h"
#include "cli/PendingOutputs.h"
#include "cli/ProgressDisplay.h"

namespace atloconv {

using namespace atlo;

ExitCode ConvertToBmp(atlo::CAtloImage& image, const CommandLine& command) {
  cli::ConsolePrint("Saving BMP...\n");
  if (image.m_bBlink) {
    cli::ConsolePrint("Warning: Atlo has blinking enabled, blinking not supported in BMP.\n");
  }
  if (image.m_nWidth == 0) {
    cli::ConsolePrint("Atlo has no image (Palette or Font only), saving to BMP not possible.\n");
    return ExitCode::kDone;
  }
  EnterStage(RunStage::kSaving);
  try {
    // Declared first so that it is destroyed last: the watch is handed a pointer to it, and the
    // sink one to the watch.
    cli::PendingOutput pending;  // what an interruption removes
    OutputWatch hooks(&pending);
    FileSink sink(OutputName(command), &hooks);
    atlo::FailureParts failure;
    atlo::CallOptions options;
    options.progress = cli::SaveProgress;
    options.failure = &failure;
    if (!atlo::SaveBmp(image, sink, options)) return WriteSaveError(command, image.m_strStatus.c_str(), &failure);
  } catch (const std::bad_alloc&) {
    return WriteSaveOutOfMemory(command);
  }
  return ExitCode::kDone;
}

}  // namespace atloconv
