#include "atloconv/Run.h"

#include <atloconv/AtloImage.h>

#include <cstring>

#include "atloconv/Conversion.h"
#include "atloconv/ErrorBlocks.h"
#include "atloconv/LastResort.h"
#include "atloconv/OutputWatch.h"
#include "cli/Console.h"
#include "cli/ProgressDisplay.h"
#include "cli/Title.h"
#include "cli/os/Account.h"

namespace atloconv {

using namespace atlo;

namespace {

// The converter needs no framework; the failure branch stays for a platform
// that does.
bool InitializeFramework() { return true; }

void PrintTitle() {
  cli::ConsolePrint("%s\n", cli::kTitle.text);
  cli::ConsolePrint("Copyright (c) 2026 the Atloconv developers.\n");
}

void PrintBanner() {
  PrintTitle();
  cli::ConsolePrint("\n");
  char name[cli::os::kAccountNameBuffer];
  if (cli::os::CurrentAccountName(name)) cli::ConsolePrint("Registered to %s.\n\n", name);
}

void PrintUsage() {
  cli::ConsolePrint("Usage:\n");
  cli::ConsolePrint("  Atloconv <Filename.AT> [<Filename.BMP>]\n");
}

void PrintHelp() {
  PrintUsage();
  cli::ConsolePrint(
      "\n"
      "Converts one Atlo text-mode picture into an uncompressed 4-bit BMP. With one\n"
      "name the BMP is written next to it, named after the whole input name with\n"
      ".BMP appended; with two the second name is the BMP's, used as given. An\n"
      "existing file of that name is replaced only once the new BMP is complete.\n"
      "\n"
      "Exit codes:\n"
      "  0  the BMP was written, or the file holds no image (nothing to save)\n"
      "  1  too many arguments\n"
      "  2  the Atlo file could not be loaded\n"
      "  3  the BMP could not be saved\n"
      "  4  no arguments\n");
}

}  // namespace

int RunAtloconv(int argc, char** argv) {
  LeaveStandardOutputIfNamed(argc, argv);
  if (!InitializeFramework()) {
    cli::ConsolePrint("Fatal Error: MFC initialization failed\n");
    return 1;
  }
  // Only as the one argument: "./--help" or a second name is a conversion.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    PrintTitle();
    return 0;
  }
  PrintBanner();
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    PrintHelp();
    return 0;
  }
  if (argc == 1) {
    PrintUsage();
    return 4;
  }
  if (argc != 2 && argc != 3) {
    cli::ConsolePrint("Invalid command line syntax.\n");
    return 1;
  }

  CAtloImage image;
  cli::ConsolePrint("Loading ATLO...\n");
  EnterStage(RunStage::kLoading);
  const bool loaded = image.Load(argv[1], cli::LoadProgress);  // throws nothing
  // The status is printed from the image itself: a copy could fail for want
  // of memory, which is just when it says so.
  if (!loaded) return WriteLoadError(argv[1], image.m_strStatus.c_str());
  cli::ConsolePrint("Atlo Size:%dx%d, Chars:%d, Palette:%s, Font:%s\n", image.m_nWidth, image.m_nHeight,
                    image.m_b512Chars ? 512 : 256, image.m_bDefaultPalette ? "No" : "Yes",
                    image.m_bDefaultFont ? "No" : "Yes");
  return ConvertToBmp(image, argc, argv);
}

}  // namespace atloconv
