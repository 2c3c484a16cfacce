/*
 * Runs the program from banner to exit code: it checks the argument count, loads the image, prints
 * its properties and hands it to ConvertToBmp. Each failing step returns its own message and code
 * at once, so the conversion sees only an image that loaded.
 */
#include "console/Run.h"

#include <atloconv/AtloImage.h>
#include "platform/Account.h"
#include "platform/Console.h"
#include "console/Conversion.h"
#include "console/ProgressDisplay.h"

namespace {

// The converter needs no framework; the failure branch stays for a platform
// that does.
bool InitializeFramework() { return true; }

void PrintBanner() {
  platform::ConsolePrint("Atlo to BMP converter V1.00\n");
  platform::ConsolePrint("Copyright (c) 2026 the Atloconv developers.\n\n");
  if (const auto name = platform::CurrentAccountName()) {
    platform::ConsolePrint("Registered to %s.\n\n", name->c_str());
  }
}

}  // namespace

int RunAtloconv(int argc, char** argv) {
  if (!InitializeFramework()) {
    platform::ConsolePrint("Fatal Error: MFC initialization failed\n");
    return 1;
  }
  PrintBanner();
  // Tested before the general count check, which would otherwise answer a bare call with code 1
  // instead of the usage text and 4.
  if (argc == 1) {
    platform::ConsolePrint("Usage:\n");
    platform::ConsolePrint("  Atloconv <Filename.AT> [<Filename.BMP>]\n");
    return 4;
  }
  // Past this point argv[1] exists, and argv[2] exists exactly when argc is 3, which OutputName
  // relies on.
  if (argc != 2 && argc != 3) {
    platform::ConsolePrint("Invalid command line syntax.\n");
    return 1;
  }

  CAtloImage image;
  platform::ConsolePrint("Loading ATLO...\n");
  if (!image.Load(argv[1], LoadProgress)) {
    const std::string status = image.GetStatusText();
    platform::ConsolePrint("Error loading Atlo: %s\n- %s\n", argv[1], status.c_str());
    return 2;
  }
  // The flags say "default", so the answers are inverted: "Yes" means the file brought its own
  // palette or font.
  platform::ConsolePrint("Atlo Size:%dx%d, Chars:%d, Palette:%s, Font:%s\n", image.m_nWidth, image.m_nHeight,
                         image.m_b512Chars ? 512 : 256, image.m_bDefaultPalette ? "No" : "Yes",
                         image.m_bDefaultFont ? "No" : "Yes");
  return ConvertToBmp(image, argc, argv);
}
