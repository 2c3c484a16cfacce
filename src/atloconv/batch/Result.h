// What became of one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace atloconv::batch {

enum class Outcome { kConverted, kSkipped, kLoadFailed, kSaveFailed };

// The outcome's name in the report and the summary.
const char* OutcomeName(Outcome outcome) noexcept;

// With --format both an input has two outputs, the BMP (`output`) and the
// PNG (`png_output`), and one result: converted when either was written,
// skipped when both were up to date, save-failed when either failed.
struct Result {
  std::string input;
  std::string archive;     // the pack the input is a member of; empty for a file
  std::string output;      // the BMP's (with --format png the PNG's); empty for a folder that could not be read
  std::string png_output;  // with --format both: the PNG's
  Outcome outcome = Outcome::kConverted;
  unsigned status_id = 0;          // the message id of `status` (IDS_)
  std::string status;              // "OK" or the reason, as atloconv gives it
  std::uint64_t bytes = 0;         // of `output` written (or found up to date)
  std::uint64_t png_bytes = 0;     // of `png_output` written (or found up to date)
  std::uint64_t written = 0;       // the bytes this run wrote
  bool png_failed = false;         // a failed save was that of `png_output`
  std::uint64_t microseconds = 0;  // from the start of the item to its end
  // The picture's size, where its header told it (0 otherwise), for the
  // gallery.
  std::int32_t width = 0;        // cells
  std::int32_t height = 0;       // cells
  std::int32_t font_height = 0;  // scan lines of a glyph
};

}  // namespace atloconv::batch
