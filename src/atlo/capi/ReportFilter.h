// Which progress reports reach a C caller's callback: every callback call
// may cost its caller a lock (a language runtime's, such as Python's), and a
// save makes a report for every scan line, so only those that change what a
// caller could show are passed on.
#pragma once

#include <atloconv/atloconv.h>

#include <cstdint>

namespace atlo::capi {

// Passes every report that opens a stage (ATLO_PROGRESS_TEXT) or ends the
// call (ATLO_PROGRESS_DONE); a percent report only when its percent differs
// from the last one passed in the call; a count report only when its
// percentage of the total differs from the last count passed in the stage.
// So a stage passes at most 101 percent and 101 count reports.
class ReportFilter {
 public:
  bool Passes(std::uint32_t kinds, std::int32_t percent, std::int32_t current, std::int32_t total) noexcept {
    const bool percents = (kinds & ATLO_PROGRESS_PERCENT) != 0;
    if ((kinds & (ATLO_PROGRESS_TEXT | ATLO_PROGRESS_DONE)) != 0) {
      if ((kinds & ATLO_PROGRESS_TEXT) != 0) count_percent_ = -1;
      if (percents) percent_ = percent;
      return true;
    }
    bool passes = false;
    if (percents && percent != percent_) {
      percent_ = percent;
      passes = true;
    }
    if ((kinds & ATLO_PROGRESS_COUNT) != 0) {
      const std::int32_t share = total > 0 ? static_cast<std::int32_t>(std::int64_t{100} * current / total) : 100;
      if (share != count_percent_) {
        count_percent_ = share;
        passes = true;
      }
    }
    return passes;
  }

 private:
  std::int32_t percent_ = -1;
  std::int32_t count_percent_ = -1;
};

}  // namespace atlo::capi
