// What became of one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace atloconv::batch {

enum class Outcome { kConverted, kSkipped, kLoadFailed, kSaveFailed };

// The outcome's name in the report and the summary.
const char* OutcomeName(Outcome outcome) noexcept;

// Why an input failed, as data: the message id, and for a failure of a file
// its operation, its reason and the system's error number. The status text
// is made from these (SetOutcome), never the other way round.
struct Failure {
  unsigned id = 0;                  // IDS_
  const char* operation = nullptr;  // a file's failure: open, read, create, write, close, replace; else null
  std::string reason;               // a file's failure: why, as the system (or the batch) says it
  int system_error = 0;             // errno (GetLastError on Windows); 0 for none
};

// A failure (or an outcome) that is a message of the table alone.
inline Failure MessageOnly(unsigned id) noexcept {
  Failure failure;
  failure.id = id;
  return failure;
}

// With --format both an input has two outputs, the BMP (`output`) and the
// PNG (`png_output`), and one result: converted when either was written,
// skipped when both were up to date, save-failed when either failed.
struct Result {
  std::string input;
  std::string archive;     // the pack the input is a member of; empty for a file
  std::string output;      // the BMP's (with --format png the PNG's); empty for a failure of the walk
  std::string png_output;  // with --format both: the PNG's
  Outcome outcome = Outcome::kConverted;
  unsigned status_id = 0;           // the message id of `status` (IDS_)
  std::string status;               // "OK" or the reason, as atloconv gives it
  const char* operation = nullptr;  // a file's failure: its operation (see Failure)
  std::string reason;               // a file's failure: its reason
  int system_error = 0;             // a file's failure: the system's error number
  std::uint64_t bytes = 0;          // of `output` written (or found up to date)
  std::uint64_t png_bytes = 0;      // of `png_output` written (or found up to date)
  std::uint64_t written = 0;        // the bytes this run wrote
  bool png_failed = false;          // a failed save was that of `png_output`
  bool thumbnail_failed = false;    // a failed save was that of its thumbnail (--gallery)
  std::uint64_t microseconds = 0;   // from the start of the item to its end
  // The picture's size, where its header told it (0 otherwise), for the
  // gallery.
  std::int32_t width = 0;        // cells
  std::int32_t height = 0;       // cells
  std::int32_t font_height = 0;  // scan lines of a glyph
};

// `result` failed with `outcome` for `failure` on `name` (the input for a
// load, the BMP for a save): its status text is the one atloconv gives.
// Throws std::bad_alloc.
void SetOutcome(Result& result, Outcome outcome, const std::string& name, Failure&& failure);

// What the summary groups a failure under: its status without the name, so
// `Cannot <operation>: <reason>.` for a file's failure, made from its parts
// (a file's failure that came as a text alone has the name cut out of it).
std::string ReasonOf(const Result& result);

}  // namespace atloconv::batch
