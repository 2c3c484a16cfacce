// The one place where a file operation's failures become its outcome: the
// status text, its message id and the system's error number, set together.
#pragma once

#include <exception>
#include <new>

#include "formats/Progress.h"
#include "image/Status.h"
#include "io/FileFailure.h"

namespace atlo::formats {

// The formats raise and set the image's status through these.
using atlo::image::Fail;
using atlo::image::FormatFailure;
using atlo::image::SetStatus;
using atlo::image::SetStatusText;

// Copies the parts of a file failure to `to`, when there is a `to`; leaves
// it cleared when the copy finds no memory.
inline void KeepParts(const FailureParts& parts, FailureParts* to) noexcept {
  if (to == nullptr) return;
  try {
    *to = parts;
  } catch (...) {
    *to = FailureParts{};
  }
}

// Runs `body`, which reports a format failure through atlo::image::Fail, a file failure
// as FileError (io::FileFailure for the library's own files, with its
// parts), exhaustion as std::bad_alloc and a cancelling report as Cancelled;
// anything else a caller's source or sink throws counts as a failure of the
// file too, with the exception's own text where it has one. The streams are
// locals of `body`, so unwinding has closed (or abandoned) the file before a
// failure is handled here. On a failure the status becomes the failure's
// (`out_of_memory` for std::bad_alloc), "ERROR" is reported and the image
// reset; a file failure's parts go to `failure` when it is not null. The
// done report always comes last. Returns true when `body` returned normally.
template <typename Body>
bool RunGuarded(CAtloImage& image, const Reporter& report, unsigned out_of_memory, FailureParts* failure,
                Body&& body) noexcept {
  if (failure != nullptr) *failure = FailureParts{};
  bool ok = true;
  try {
    body();
  } catch (const atlo::image::FormatFailure& error) {
    ok = false;
    atlo::image::SetStatus(image, error.id);
  } catch (const Cancelled&) {
    ok = false;
    atlo::image::SetStatus(image, IDS_ERR_CANCELLED);
  } catch (const io::FileFailure& error) {
    ok = false;
    atlo::image::SetStatusText(image, error.what(), IDS_ERR_FILE, error.parts().system_error, out_of_memory);
    KeepParts(error.parts(), failure);
  } catch (const FileError& error) {
    ok = false;
    atlo::image::SetStatusText(image, error.what(), IDS_ERR_FILE, 0, out_of_memory);
  } catch (const std::bad_alloc&) {
    ok = false;
    atlo::image::SetStatus(image, out_of_memory);
  } catch (const std::exception& error) {
    ok = false;
    atlo::image::SetStatusText(image, error.what(), IDS_ERR_FILE, 0, out_of_memory);
  } catch (...) {
    ok = false;
    atlo::image::SetStatusText(image, "Unknown failure.", IDS_ERR_FILE, 0, out_of_memory);
  }
  // A callback that throws is the caller's fault; it is kept from escaping,
  // since the caller has been promised that nothing does. A report cannot
  // cancel what has failed or finished.
  try {
    if (!ok) {
      report.Stage("ERROR", 100);
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch)
  }
  if (!ok) image.Reset();
  try {
    report.Done();
  } catch (...) {  // NOLINT(bugprone-empty-catch)
  }
  return ok;
}

}  // namespace atlo::formats
