// What became of one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace atloconv::batch {

enum class Outcome { kConverted, kSkipped, kLoadFailed, kSaveFailed };

// The outcome's name in the report and the summary.
const char* OutcomeName(Outcome outcome) noexcept;

struct Result {
  std::string input;
  std::string archive;  // the pack the input is a member of; empty for a file
  std::string output;   // empty for a folder that could not be read
  Outcome outcome = Outcome::kConverted;
  unsigned status_id = 0;          // the message id of `status` (IDS_)
  std::string status;              // "OK" or the reason, as atloconv gives it
  std::uint64_t bytes = 0;         // of the BMP written (or found up to date)
  std::uint64_t microseconds = 0;  // from the start of the item to its end
};

}  // namespace atloconv::batch
