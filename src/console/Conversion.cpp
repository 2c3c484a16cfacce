#include "console/Conversion.h"

#include <new>

#include "console/Console.h"
#include "console/LastResort.h"
#include "console/ProgressDisplay.h"

namespace atloconv {

using namespace atlo;

namespace {

// The save error block, naming the output as OutputName builds it without
// building it: there may be no memory for that.
int SaveFailed(int argc, char** argv, const char* status) {
  if (argc == 3) {
    ConsolePrint("Error saving BMP: %s\n- %s\n", argv[2], status);
  } else {
    ConsolePrint("Error saving BMP: %s.BMP\n- %s\n", argv[1], status);
  }
  return 3;
}

}  // namespace

std::string OutputName(int argc, char** argv) {
  if (argc == 3) return argv[2];
  return std::string(argv[1]) + ".BMP";
}

int ConvertToBmp(atlo::CAtloImage& image, int argc, char** argv) {
  ConsolePrint("Saving BMP...\n");
  if (image.m_bBlink) {
    ConsolePrint("Warning: Atlo has blinking enabled, blinking not supported in BMP.\n");
  }
  if (image.m_nWidth == 0) {
    ConsolePrint("Atlo has no image (Palette or Font only), saving to BMP not possible.\n");
    return 0;
  }
  EnterStage(RunStage::kSaving);
  try {
    const std::string output = OutputName(argc, argv);
    if (!image.SaveBmp(output.c_str(), SaveProgress)) return SaveFailed(argc, argv, image.m_strStatus.c_str());
  } catch (const std::bad_alloc&) {
    return SaveFailed(argc, argv, MessageText(IDS_ERR_SAVE_OUT_OF_MEMORY));
  }
  return 0;
}

}  // namespace atloconv
