// The bytes of every step are those of the formats "\r%-79.79s\r%s" (an
// empty field, then the text) and "%s - %d" with an optional "/%d": the
// blanking is built once and the line assembled by hand, because a large
// picture sends millions of counter reports.
#include "console/ProgressDisplay.h"

#include <charconv>
#include <string>

#include "platform/Console.h"

namespace {

// "\r", 79 blanks, "\r": clears the line and returns to its start.
constexpr char kBlankLine[] =
    "\r                                                                               \r";
constexpr std::size_t kBlankLineSize = sizeof kBlankLine - 1;
static_assert(kBlankLineSize == 81);

void AppendNumber(std::string& line, std::int32_t value) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  line.append(digits, result.ptr);
}

void Show(std::string& stage, std::uint32_t kinds, const char* text, std::int32_t current, std::int32_t total) {
  if ((kinds & PROGRESS_TEXT) != 0) {
    stage = text != nullptr ? text : "";
    std::string line(kBlankLine, kBlankLineSize);
    line += stage;
    platform::ConsoleProgress(line.data(), line.size());
    platform::ConsoleProgressFlush(true);
  }
  if ((kinds & PROGRESS_COUNT) != 0) {
    static std::string line;  // reused: no allocation per counter step
    line.assign(kBlankLine, kBlankLineSize);
    line += stage;
    line += " - ";
    AppendNumber(line, current);
    if (total != 0) {
      line += '/';
      AppendNumber(line, total);
    }
    platform::ConsoleProgress(line.data(), line.size());
    platform::ConsoleProgressFlush(false);
  }
  if ((kinds & PROGRESS_DONE) != 0) {
    platform::ConsoleProgress(kBlankLine, kBlankLineSize);
    platform::ConsoleProgressFlush(true);
  }
}

}  // namespace

void LoadProgress(CAtloImage*, std::uint32_t kinds, std::int32_t, const char* text, std::int32_t current,
                  std::int32_t total) {
  static std::string stage;
  Show(stage, kinds, text, current, total);
}

void SaveProgress(CAtloImage*, std::uint32_t kinds, std::int32_t, const char* text, std::int32_t current,
                  std::int32_t total) {
  static std::string stage;
  Show(stage, kinds, text, current, total);
}
