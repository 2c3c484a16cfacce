// The bytes of every step are those of the formats "\r%-79.79s\r%s" (an
// empty field, then the text) and "%s - %d" with an optional "/%d"; the
// counter line is kept laid out (CounterLine), because a large picture sends
// millions of counter reports.
#include "common/ProgressDisplay.h"

#include <string>

#include "common/BlankLine.h"
#include "common/Console.h"
#include "common/CounterLine.h"

namespace atloconv::common {

using namespace atlo;

namespace {

// What one callback remembers: its stage text, and the counter line for it.
struct Display {
  std::string stage;
  CounterLine counter;
};

Display g_load;
Display g_save;

void Show(Display& display, std::uint32_t kinds, const char* text, std::int32_t current, std::int32_t total) {
  if ((kinds & PROGRESS_TEXT) != 0) {
    display.stage = text != nullptr ? text : "";
    display.counter.SetStage(display.stage);
    std::string line(kBlankLine, kBlankLineSize);
    line += display.stage;
    ConsoleProgressText(line.data(), line.size());
  }
  if ((kinds & PROGRESS_COUNT) != 0) {
    const std::string_view line = display.counter.Line(current, total);
    ConsoleProgressCounter(line.data(), line.size());
  }
  if ((kinds & PROGRESS_DONE) != 0) ConsoleProgressText(kBlankLine, kBlankLineSize);
}

}  // namespace

void LoadProgress(CAtloImage*, std::uint32_t kinds, std::int32_t, const char* text, std::int32_t current,
                  std::int32_t total) {
  Show(g_load, kinds, text, current, total);
}

void SaveProgress(CAtloImage*, std::uint32_t kinds, std::int32_t, const char* text, std::int32_t current,
                  std::int32_t total) {
  Show(g_save, kinds, text, current, total);
}

void ResetProgressDisplays() {
  g_load = Display{};
  g_save = Display{};
}

}  // namespace atloconv::common
