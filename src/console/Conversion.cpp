#include "console/Conversion.h"

#include "platform/Console.h"
#include "console/ProgressDisplay.h"

std::string OutputName(int argc, char** argv) {
  if (argc == 3) return argv[2];
  return std::string(argv[1]) + ".BMP";
}

int ConvertToBmp(CAtloImage& image, int argc, char** argv) {
  const std::string output = OutputName(argc, argv);
  platform::ConsolePrint("Saving BMP...\n");
  if (image.m_bBlink) {
    platform::ConsolePrint("Warning: Atlo has blinking enabled, blinking not supported in BMP.\n");
  }
  if (image.m_nWidth == 0) {
    platform::ConsolePrint("Atlo has no image (Palette or Font only), saving to BMP not possible.\n");
    return 0;
  }
  if (!image.SaveBmp(output.c_str(), SaveProgress)) {
    const std::string status = image.GetStatusText();
    platform::ConsolePrint("Error saving BMP: %s\n- %s\n", output.c_str(), status.c_str());
    return 3;
  }
  return 0;
}
