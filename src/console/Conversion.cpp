/*
 * Writes a loaded image as a BMP and turns the outcome into an exit code.
 */
#include "console/Conversion.h"

#include <new>

#include "console/Console.h"
#include "console/ErrorBlocks.h"
#include "console/LastResort.h"
#include "console/OutputWatch.h"
#include "console/ProgressDisplay.h"
#include "platform/PendingOutputs.h"

namespace atloconv {

using namespace atlo;

std::string OutputName(int argc, char** argv) {
  if (argc == 3) return argv[2];
  // Appends rather than replaces: PIC.AT gives PIC.AT.BMP.
  return std::string(argv[1]) + ".BMP";
}

int ConvertToBmp(atlo::CAtloImage& image, int argc, char** argv) {
  ConsolePrint("Saving BMP...\n");
  if (image.m_bBlink) {
    ConsolePrint("Warning: Atlo has blinking enabled, blinking not supported in BMP.\n");
  }
  if (image.m_nWidth == 0) {
    ConsolePrint("Atlo has no image (Palette or Font only), saving to BMP not possible.\n");
    // Counts as success, and no output file is touched.
    return 0;
  }
  // From here on OnTerminate reports a save error and exits with 3, not 2.
  EnterStage(RunStage::kSaving);
  try {
    // Declared before the hooks and the sink that point to it, so it is destroyed after them.
    platform::PendingOutput pending;  // what an interruption removes
    OutputWatch hooks(&pending);
    FileSink sink(OutputName(argc, argv), &hooks);
    if (!image.SaveBmp(sink, SaveProgress)) return WriteSaveError(argc, argv, image.m_strStatus.c_str());
  } catch (const std::bad_alloc&) {
    return WriteSaveOutOfMemory(argc, argv);
  }
  return 0;
}

}  // namespace atloconv
