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

std::string OutputName(int argc, char** argv) {
  if (argc == 3) return argv[2];
  return std::string(argv[1]) + ".BMP";
}

int ConvertToBmp(atlo::CAtloImage& image, int argc, char** argv) {
  cli::ConsolePrint("Saving BMP...\n");
  if (image.m_bBlink) {
    cli::ConsolePrint("Warning: Atlo has blinking enabled, blinking not supported in BMP.\n");
  }
  if (image.m_nWidth == 0) {
    cli::ConsolePrint("Atlo has no image (Palette or Font only), saving to BMP not possible.\n");
    return 0;
  }
  EnterStage(RunStage::kSaving);
  try {
    cli::PendingOutput pending;  // what an interruption removes
    OutputWatch hooks(&pending);
    FileSink sink(OutputName(argc, argv), &hooks);
    if (!image.SaveBmp(sink, cli::SaveProgress)) return WriteSaveError(argc, argv, image.m_strStatus.c_str());
  } catch (const std::bad_alloc&) {
    return WriteSaveOutOfMemory(argc, argv);
  }
  return 0;
}

}  // namespace atloconv
