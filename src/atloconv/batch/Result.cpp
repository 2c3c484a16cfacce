#include "batch/Result.h"

#include <atloconv/AtloImage.h>

namespace atloconv::batch {

void SetOutcome(Result& result, Outcome outcome, const std::string& name, Failure&& failure) {
  result.outcome = outcome;
  result.status_id = failure.id;
  result.operation = failure.operation;
  result.system_error = failure.system_error;
  if (failure.operation != nullptr) {
    result.status = atlo::FileError(failure.operation, name, failure.reason).what();
  } else if (const char* text = atlo::MessageText(failure.id); *text != '\0') {
    result.status = text;
  } else {
    result.status = failure.reason;
  }
  result.reason = std::move(failure.reason);
  // A failed load writes nothing; a failed save leaves the bytes of what
  // was saved before it (with --format both, the BMP before its PNG), each
  // failing path keeping its own output's at 0.
  if (outcome == Outcome::kLoadFailed) result.bytes = result.png_bytes = 0;
}

namespace {

// The status `Cannot <op> "<name>": <reason>.` without its name, for the
// failures that reach the batch as a text alone: a commit's sync or rename
// (whose library failure the committer hears as an exception), a pack's
// refused member or damage. Any other text as it is.
std::string WithoutName(const std::string& status) {
  if (!status.starts_with("Cannot ")) return status;
  const std::size_t quote = status.find(" \"");
  const std::size_t end = status.rfind("\": ");
  if (quote == std::string::npos || end == std::string::npos || end < quote) return status;
  return status.substr(0, quote) + status.substr(end + 1);
}

}  // namespace

std::string ReasonOf(const Result& result) {
  if (result.operation == nullptr) {
    return result.status_id == atlo::IDS_ERR_FILE ? WithoutName(result.status) : result.status;
  }
  std::string reason = "Cannot ";
  reason += result.operation;
  reason += ": ";
  reason += result.reason;
  reason += '.';
  return reason;
}

}  // namespace atloconv::batch
