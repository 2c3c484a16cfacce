/*
 * Carries one parsed command line through to an exit code. Standard output is dealt with before
 * any text is printed, then comes the title or the banner, and the actions that only print return
 * early. A conversion loads the input into an image here and hands it to ConvertToBmp, whose
 * result ends the run. The stage set before the load tells the terminate handler which error block
 * to print.
 */
#include "single/Run.h"

#include <atloconv/AtloImage.h>

#include <new>

#include "common/Console.h"
#include "common/ProgressDisplay.h"
#include "common/Title.h"
#include "common/os/Account.h"
#include "single/Conversion.h"
#include "single/ErrorBlocks.h"
#include "single/LastResort.h"
#include "single/OutputWatch.h"

namespace atloconv::single {

using namespace atlo;

namespace {

// The converter needs no framework; the failure branch stays for a platform
// that does.
bool InitializeFramework() { return true; }

void PrintTitle() {
  common::ConsolePrint("%s\n", common::kTitle.text);
  common::ConsolePrint("Copyright (c) 2026 the Atloconv developers.\n");
}

void PrintBanner() {
  PrintTitle();
  common::ConsolePrint("\n");
  char name[common::os::kAccountNameBuffer];
  // The line and its blank line are left out when no account name can be had; the buffer is read
  // only after the call reports success.
  if (common::os::CurrentAccountName(name)) common::ConsolePrint("Registered to %s.\n\n", name);
}

void PrintUsage() {
  common::ConsolePrint("Usage:\n");
  common::ConsolePrint("  Atloconv <Filename.AT> [<Filename.BMP>]\n");
}

void PrintHelp() {
  PrintUsage();
  // The text is itself the format string, so a per cent sign added to it has to be doubled. Its
  // numbers must stay in step with ExitCode.
  common::ConsolePrint(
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

ExitCode RunAtloconv(const CommandLine& command) {
  LeaveStandardOutputIfNamed(command);
  if (!InitializeFramework()) {
    common::ConsolePrint("Fatal Error: MFC initialization failed\n");
    return ExitCode::kInvalidCommandLine;  // the code the program has always given it
  }
  // Returns before the banner, so that the version is printed without the account name.
  if (command.action == CommandLine::Action::kVersion) {
    PrintTitle();
    return ExitCode::kDone;
  }
  PrintBanner();
  switch (command.action) {
    case CommandLine::Action::kHelp:
      PrintHelp();
      return ExitCode::kDone;
    case CommandLine::Action::kUsage:
      PrintUsage();
      return ExitCode::kNoArguments;
    case CommandLine::Action::kInvalid:
      common::ConsolePrint("Invalid command line syntax.\n");
      return ExitCode::kInvalidCommandLine;
    case CommandLine::Action::kVersion:
    case CommandLine::Action::kConvert:
      break;
  }

  CAtloImage image;
  common::ConsolePrint("Loading ATLO...\n");
  EnterStage(RunStage::kLoading);
  // Lives outside the try block because WriteLoadError reads it after the block has ended; options
  // holds just its address.
  FailureParts failure;
  bool loaded = false;
  try {
    FileSource source(command.input);
    CallOptions options;
    options.progress = common::LoadProgress;
    options.failure = &failure;
    loaded = atlo::Load(image, source, options);  // throws nothing
  } catch (const std::bad_alloc&) {               // from the copy of the name
    return WriteLoadOutOfMemory(command);
  }
  // The status is printed from the image itself: a copy could fail for want
  // of memory, which is just when it says so.
  if (!loaded) return WriteLoadError(command, image.m_strStatus.c_str(), &failure);
  // The image records what is default and the line reports what is not, so the answers are
  // inverted: m_bDefaultPalette true prints Palette:No.
  common::ConsolePrint("Atlo Size:%dx%d, Chars:%d, Palette:%s, Font:%s\n", image.m_nWidth, image.m_nHeight,
                       image.m_b512Chars ? 512 : 256, image.m_bDefaultPalette ? "No" : "Yes",
                       image.m_bDefaultFont ? "No" : "Yes");
  return ConvertToBmp(image, command);
}

}  // namespace atloconv::single
