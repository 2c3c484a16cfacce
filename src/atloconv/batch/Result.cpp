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
  if (outcome == Outcome::kLoadFailed || outcome == Outcome::kSaveFailed) result.bytes = 0;
}

std::string ReasonOf(const Result& result) {
  if (result.operation == nullptr) return result.status;
  std::string reason = "Cannot ";
  reason += result.operation;
  reason += ": ";
  reason += result.reason;
  reason += '.';
  return reason;
}

}  // namespace atloconv::batch
