/*
 * Adds up results by outcome, and failures also by reason, then turns the counts into an exit code
 * and byte totals into short text.
 */
#include "batch/Tally.h"

#include <cstdio>

namespace atloconv::batch {

const char* OutcomeName(Outcome outcome) noexcept {
  switch (outcome) {
    case Outcome::kConverted:
      return "converted";
    case Outcome::kSkipped:
      return "skipped";
    case Outcome::kLoadFailed:
      return "load-failed";
    case Outcome::kSaveFailed:
      return "save-failed";
  }
  return "";
}

void Tally::Add(const Result& result) {
  switch (result.outcome) {
    case Outcome::kConverted:
      ++converted;
      bytes += result.written;
      return;
    case Outcome::kSkipped:
      ++skipped;
      return;
    case Outcome::kLoadFailed:
      ++load_failed;
      break;
    case Outcome::kSaveFailed:
      ++save_failed;
      bytes += result.written;  // with --format both, the output that was saved
      break;
  }
  // Converted and skipped inputs have returned above, so only failures are grouped here.
  ++reasons[ReasonOf(result)];
}

int Tally::ExitCode() const noexcept {
  // Tested first, so that one failed save outweighs any number of failed loads.
  if (save_failed != 0) return 3;
  if (load_failed != 0) return 2;
  return 0;
}

std::string HumanBytes(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  char text[32];
  if (bytes < 1024) {
    (void)std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    return text;
  }
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // 1610612736 bytes enter as 1572864 KiB and are divided twice more, giving "1.5 GiB"; the bound
  // on the unit keeps the index inside the table.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  (void)std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace atloconv::batch
