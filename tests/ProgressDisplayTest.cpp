#include <gtest/gtest.h>

#include <cstdio>

#include "console/ProgressDisplay.h"
#include "ConsoleText.h"
#include "console/Run.h"
#include "platform/Console.h"

namespace {

using testing_support::kBlank;

// Captures what the console writes while it lives.
class Capture {
 public:
  explicit Capture(bool terminal = false) : file_(std::tmpfile()) {
    previous_ = platform::ConsoleRedirect(file_, terminal);
  }
  ~Capture() {
    platform::ConsoleRedirect(previous_, false);
    std::fclose(file_);
  }
  std::string Text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
  std::FILE* previous_;
};

// Must run before any other test reports to SaveProgress in this process.
TEST(ProgressDisplay, CounterBeforeAnyTextHasAnEmptyStage) {
  Capture capture;
  SaveProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 3, 0);
  EXPECT_EQ(capture.Text(), kBlank + " - 3");
}

TEST(ProgressDisplay, WritesTheExactBytesOfEachKind) {
  Capture capture;
  LoadProgress(nullptr, PROGRESS_PERCENT | PROGRESS_TEXT, 0, "Open", 0, 0);
  LoadProgress(nullptr, PROGRESS_PERCENT, 42, nullptr, 0, 0);  // percent alone shows nothing
  LoadProgress(nullptr, PROGRESS_TEXT, 0, "Palette", 0, 0);
  LoadProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 3, 16);
  LoadProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 7, 0);  // no total, no slash
  LoadProgress(nullptr, PROGRESS_DONE, 0, nullptr, 0, 0);
  LoadProgress(nullptr, PROGRESS_DONE, 0, nullptr, 0, 0);
  LoadProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 4, 16);  // the stage is still remembered
  LoadProgress(nullptr, PROGRESS_TEXT | PROGRESS_COUNT, 0, "Image", 1, 25);
  EXPECT_EQ(capture.Text(), kBlank + "Open" + kBlank + "Palette" + kBlank + "Palette - 3/16" + kBlank +
                                "Palette - 7" + kBlank + kBlank + kBlank + "Palette - 4/16" + kBlank + "Image" +
                                kBlank + "Image - 1/25");
}

TEST(ProgressDisplay, EachCallbackKeepsItsOwnStage) {
  Capture capture;
  LoadProgress(nullptr, PROGRESS_TEXT, 0, "Close", 0, 0);
  SaveProgress(nullptr, PROGRESS_TEXT, 0, "Image", 0, 0);
  LoadProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 1, 2);
  SaveProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 5, 6);
  EXPECT_EQ(capture.Text(), kBlank + "Close" + kBlank + "Image" + kBlank + "Close - 1/2" + kBlank + "Image - 5/6");
}

TEST(ProgressDisplay, TerminalGetsTheSameBytes) {
  Capture capture(true);
  platform::ConsolePrint("Loading ATLO...\n");
  SaveProgress(nullptr, PROGRESS_TEXT, 0, "Create", 0, 0);
  SaveProgress(nullptr, PROGRESS_DONE, 0, nullptr, 0, 0);
  platform::ConsolePrint("%s:%d\n", "x", 5);
  EXPECT_EQ(capture.Text(), "Loading ATLO...\n" + kBlank + "Create" + kBlank + "x:5\n");
}

TEST(Run, AnEmptyArgumentListIsAnInvalidCommandLine) {
  Capture capture;
  char* argv[] = {nullptr};
  EXPECT_EQ(RunAtloconv(0, argv), 1);
  EXPECT_TRUE(capture.Text().ends_with("\n\nInvalid command line syntax.\n"));
}

}  // namespace
