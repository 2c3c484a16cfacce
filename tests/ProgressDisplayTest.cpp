/*
 * These tests check, mostly byte for byte, what the progress callbacks and the counter line
 * builder send to the console. A Capture points the console at a temporary file and a hand-driven
 * clock, and its Text call ends the console's pending output and reads the file back. Play runs a
 * list of timed reports through such a capture, as a terminal or not, and Screen turns the
 * resulting bytes into visible lines. Comparing the two runs shows that paced output may skip
 * counters but leaves the same screen. The clock is shared and goes back to zero with each new
 * Capture, so time may be moved only once the capture exists.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "ConsoleText.h"
#include "common/Console.h"
#include "common/CounterLine.h"
#include "common/ProgressDisplay.h"
#include "single/Run.h"

using namespace atlo;
using namespace atloconv;
using namespace atloconv::single;

namespace {

using testing_support::kBlank;

// The time the console's pacing sees in these tests.
std::chrono::steady_clock::time_point g_now{};
// Time stands still unless a test moves it, so pacing results don't depend on how fast the machine
// runs.
std::chrono::steady_clock::time_point FakeNow() { return g_now; }

// Captures what the console writes while it lives; every capture starts with
// fresh progress displays, so the tests may run in any order.
class Capture {
 public:
  explicit Capture(bool terminal = false) : file_(std::tmpfile()) {
    if (file_ == nullptr) std::abort();  // nowhere to capture to
    atloconv::common::ResetProgressDisplays();
    g_now = {};
    // The stream that was in use comes back from the call and is kept for the destructor to
    // restore.
    previous_ = atloconv::common::ConsoleRedirect(file_, terminal, FakeNow);
  }
  ~Capture() {
    // The console must let go of the file before it is closed, or later output would go to a
    // closed stream.
    atloconv::common::ConsoleRedirect(previous_, false);
    (void)std::fclose(file_);  // read back already: nothing is lost
  }
  std::string Text() {
    // A counter held back by pacing reaches the file only here, so this has to come before the
    // flush and the read.
    atloconv::common::ConsoleFinish();
    // The ASSERT macros need a function returning void, so a failed flush is recorded and reading
    // goes on.
    if (std::fflush(file_) != 0) ADD_FAILURE() << "the captured console text could not be flushed";
    std::rewind(file_);
    std::string text;
    // An int keeps EOF apart from a byte of value 255.
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  std::FILE* file_;
  std::FILE* previous_;
};

TEST(ProgressDisplay, CounterBeforeAnyTextHasAnEmptyStage) {
  Capture capture;
  atloconv::common::SaveProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 3, 0);
  EXPECT_EQ(capture.Text(), kBlank + " - 3");
}

TEST(ProgressDisplay, WritesTheExactBytesOfEachKind) {
  Capture capture;
  atloconv::common::LoadProgress(nullptr, PROGRESS_PERCENT | PROGRESS_TEXT, 0, "Open", 0, 0);
  atloconv::common::LoadProgress(nullptr, PROGRESS_PERCENT, 42, nullptr, 0, 0);  // percent alone shows nothing
  atloconv::common::LoadProgress(nullptr, PROGRESS_TEXT, 0, "Palette", 0, 0);
  atloconv::common::LoadProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 3, 16);
  atloconv::common::LoadProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 7, 0);  // no total, no slash
  atloconv::common::LoadProgress(nullptr, PROGRESS_DONE, 0, nullptr, 0, 0);
  // A second blanking is written again, not merged with the first: with the blank of the next
  // counter, three stand in a row below.
  atloconv::common::LoadProgress(nullptr, PROGRESS_DONE, 0, nullptr, 0, 0);
  atloconv::common::LoadProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 4, 16);  // the stage is still remembered
  // One report with both kinds writes two lines, the text first, and the counter already uses the
  // new stage.
  atloconv::common::LoadProgress(nullptr, PROGRESS_TEXT | PROGRESS_COUNT, 0, "Image", 1, 25);
  EXPECT_EQ(capture.Text(), kBlank + "Open" + kBlank + "Palette" + kBlank + "Palette - 3/16" + kBlank + "Palette - 7" +
                                kBlank + kBlank + kBlank + "Palette - 4/16" + kBlank + "Image" + kBlank +
                                "Image - 1/25");
}

TEST(ProgressDisplay, EachCallbackKeepsItsOwnStage) {
  Capture capture;
  atloconv::common::LoadProgress(nullptr, PROGRESS_TEXT, 0, "Close", 0, 0);
  atloconv::common::SaveProgress(nullptr, PROGRESS_TEXT, 0, "Image", 0, 0);
  // Had the two callbacks shared one stage, this would read "Image - 1/2", because the save
  // callback spoke last.
  atloconv::common::LoadProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 1, 2);
  atloconv::common::SaveProgress(nullptr, PROGRESS_COUNT, 0, nullptr, 5, 6);
  EXPECT_EQ(capture.Text(), kBlank + "Close" + kBlank + "Image" + kBlank + "Close - 1/2" + kBlank + "Image - 5/6");
}

TEST(ProgressDisplay, TerminalGetsTheSameBytes) {
  Capture capture(true);
  atloconv::common::ConsolePrint("Loading ATLO...\n");
  atloconv::common::SaveProgress(nullptr, PROGRESS_TEXT, 0, "Create", 0, 0);
  atloconv::common::SaveProgress(nullptr, PROGRESS_DONE, 0, nullptr, 0, 0);
  atloconv::common::ConsolePrint("%s:%d\n", "x", 5);
  EXPECT_EQ(capture.Text(), "Loading ATLO...\n" + kBlank + "Create" + kBlank + "x:5\n");
}

TEST(CounterLine, ExactBytesForEveryDigitCount) {
  const std::string prefix = kBlank + "Image - ";
  struct Case {
    std::int32_t total;
    std::string suffix;
  };
  for (const Case& c : {Case{0, ""}, Case{1, "/1"}, Case{9, "/9"}, Case{10, "/10"}, Case{99, "/99"}, Case{100, "/100"},
                        Case{2147483647, "/2147483647"}}) {
    // One object serves the whole run of numbers, so anything left over from an earlier, longer
    // line would show up in a later one.
    atloconv::common::CounterLine line;
    line.SetStage("Image");
    // Counting up across 9, 99 and 999, then a jump and a step back.
    for (std::int32_t n = 1; n <= 1001; ++n) {
      ASSERT_EQ(line.Line(n, c.total), prefix + std::to_string(n) + c.suffix) << c.total;
    }
    EXPECT_EQ(line.Line(2147483646, c.total), prefix + "2147483646" + c.suffix);
    EXPECT_EQ(line.Line(2147483647, c.total), prefix + "2147483647" + c.suffix);
    // The lowest value is written as a subtraction because 2147483648 doesn't fit in an int.
    EXPECT_EQ(line.Line(-2147483647 - 1, c.total), prefix + "-2147483648" + c.suffix);
    // Going from eleven characters down to one must leave no old digits behind.
    EXPECT_EQ(line.Line(5, c.total), prefix + "5" + c.suffix);
  }
  atloconv::common::CounterLine line;
  EXPECT_EQ(line.Line(3, 0), kBlank + " - 3");  // no stage yet
  line.SetStage("Palette");
  EXPECT_EQ(line.Line(4, 16), kBlank + "Palette - 4/16");  // a new stage starts afresh
  EXPECT_EQ(line.Line(5, 17), kBlank + "Palette - 5/17");  // so does a new total
}

// What a terminal line shows after `bytes`: carriage returns go back to the
// start, other bytes overwrite, a line end starts a new line.
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  return lines;
}

// One step of a report sequence: a report to atloconv::common::SaveProgress (or a message when
// `message` is set), `ms` milliseconds after the one before.
struct Step {
  int ms;
  std::uint32_t kinds;
  const char* text;
  std::int32_t current;
  // When this is set, the kinds, text and current values are ignored; the default lets report
  // steps leave it out.
  const char* message = nullptr;
};

std::string Play(const std::vector<Step>& steps, bool terminal) {
  Capture capture(terminal);
  for (const Step& step : steps) {
    // The clock moves before the report, so a step's delay counts towards its own pacing.
    g_now += std::chrono::milliseconds(step.ms);
    if (step.message != nullptr) {
      // Passing the message as an argument keeps a percent sign in it from being read as a format.
      atloconv::common::ConsolePrint("%s", step.message);
    } else {
      atloconv::common::SaveProgress(nullptr, step.kinds, 0, step.text, step.current, 9);
    }
  }
  atloconv::common::ConsoleFinish();
  return capture.Text();
}

TEST(ProgressDisplay, TerminalPacesCounterLinesOnly) {
  const std::string image = kBlank + "Image";
  auto counter = [](int n) { return kBlank + "Image - " + std::to_string(n) + "/9"; };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string shown;  // what the terminal receives
  };
  // Delays add up from zero. In the first case counters come at 10, 20, 30, 35 and 36 ms: the
  // first three are replaced, 4 goes out at 35 and 5 waits for the end. In the last case 1 and 2
  // go out at 34 and 68, 3 comes only 33 ms later and is held, and 4 replaces it at 135. A held
  // counter is discarded when a stage text or blanking follows, but written before a message,
  // which continues on the same line.
  const Case cases[] = {
      {"CountersFasterThanTheIntervalAreDropped",
       {{0, PROGRESS_TEXT, "Image", 0},
        {10, PROGRESS_COUNT, nullptr, 1},
        {10, PROGRESS_COUNT, nullptr, 2},
        {10, PROGRESS_COUNT, nullptr, 3},
        {5, PROGRESS_COUNT, nullptr, 4},
        {1, PROGRESS_COUNT, nullptr, 5}},
       image + counter(4) + counter(5)},
      {"StageTextsAndBlankingsAreNeverDropped",
       {{0, PROGRESS_TEXT, "Image", 0},
        {1, PROGRESS_COUNT, nullptr, 1},
        {1, PROGRESS_TEXT | PROGRESS_PERCENT, "Close", 0},
        {1, PROGRESS_DONE, nullptr, 0},
        {1, PROGRESS_DONE, nullptr, 0}},
       image + kBlank + "Close" + kBlank + kBlank},
      {"AWaitingCounterIsWrittenBeforeAMessage",
       {{0, PROGRESS_TEXT, "Image", 0}, {1, PROGRESS_COUNT, nullptr, 1}, {1, 0, nullptr, 0, "done\n"}},
       image + counter(1) + "done\n"},
      {"AWaitingCounterIsWrittenAtTheEnd",
       {{0, PROGRESS_TEXT, "Image", 0}, {40, PROGRESS_COUNT, nullptr, 1}, {1, PROGRESS_COUNT, nullptr, 2}},
       image + counter(1) + counter(2)},
      {"OneCounterPerInterval",
       {{0, PROGRESS_TEXT, "Image", 0},
        {34, PROGRESS_COUNT, nullptr, 1},
        {34, PROGRESS_COUNT, nullptr, 2},
        {33, PROGRESS_COUNT, nullptr, 3},
        {34, PROGRESS_COUNT, nullptr, 4},
        {0, PROGRESS_DONE, nullptr, 0}},
       image + counter(1) + counter(2) + counter(4) + kBlank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string full = Play(c.steps, false);
    const std::string paced = Play(c.steps, true);
    EXPECT_EQ(paced, c.shown);
    EXPECT_EQ(Screen(paced), Screen(full));
  }
}

TEST(ProgressDisplay, PacedTerminalEndsOnTheSameScreenAsTheFullStream) {
  // The fixed seed and plain remainders, in place of library distributions, give the same
  // sequences on every platform.
  std::mt19937 random(20261218);
  const char* stages[] = {"Create", "Header", "Image", "Close"};
  // Each round takes two temporary files, of which Windows' C runtime has
  // only a few hundred names: keep the rounds below that.
  for (int round = 0; round < 60; ++round) {
    std::vector<Step> steps;
    for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i) {
      const auto pick = random() % 10;
      // Delays of 0 to 49 ms fall on both sides of the pacing interval.
      const int ms = static_cast<int>(random() % 50);
      if (pick < 6)
        steps.push_back({ms, PROGRESS_COUNT, nullptr, static_cast<std::int32_t>(i)});
      else if (pick < 8)
        steps.push_back({ms, PROGRESS_TEXT, stages[random() % 4], 0});
      else if (pick < 9)
        steps.push_back({ms, PROGRESS_DONE, nullptr, 0});
      else
        steps.push_back({ms, 0, nullptr, 0, "message\n"});
    }
    const std::string full = Play(steps, false);
    const std::string paced = Play(steps, true);
    ASSERT_EQ(Screen(paced), Screen(full)) << "round " << round;
    // Pacing may only leave bytes out, never add them.
    ASSERT_LE(paced.size(), full.size());
  }
}

TEST(Run, AnEmptyArgumentListIsAnInvalidCommandLine) {
  Capture capture;
  // With a count of zero there isn't even a program name, only the closing null.
  char* argv[] = {nullptr};
  EXPECT_EQ(RunAtloconv(ParseCommandLine(0, argv)), ExitCode::kInvalidCommandLine);
  // Only the end is compared, so text printed ahead of the message doesn't matter.
  EXPECT_TRUE(capture.Text().ends_with("\n\nInvalid command line syntax.\n"));
}

}  // namespace
