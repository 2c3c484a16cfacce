// The batch's totals, for the progress line and the summary.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "batch/Result.h"

namespace atloconv::batch {

struct Tally {
  std::uint64_t converted = 0;
  std::uint64_t skipped = 0;
  std::uint64_t load_failed = 0;
  std::uint64_t save_failed = 0;
  std::uint64_t bytes = 0;                       // written by this run
  std::map<std::string, std::uint64_t> reasons;  // of the failures, by ReasonOf

  void Add(const Result& result);
  std::uint64_t done() const noexcept { return converted + skipped + load_failed + save_failed; }
  std::uint64_t failed() const noexcept { return load_failed + save_failed; }
  // 0 every file converted or skipped, 2 a load failed, 3 a save failed.
  int ExitCode() const noexcept;
};

// `bytes` as a person reads it: "812 B", "250.0 KiB", "1.5 GiB".
std::string HumanBytes(std::uint64_t bytes);

}  // namespace atloconv::batch
