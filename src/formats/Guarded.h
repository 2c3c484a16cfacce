// The one place where a file operation's failures become its outcome.
#pragma once

#include <exception>
#include <new>

#include "formats/Progress.h"

namespace atlo::formats {

// A format failure: the file breaks a rule of the format; `id` is the
// message of the rule. A type of its own, so that no stray integer thrown
// elsewhere can pass for one.
struct FormatFailure {
  unsigned id;
};

// Sets the status text to message `id`. Should the copy find no memory, the
// status is left empty rather than letting the failure escape.
inline void SetStatus(CAtloImage& image, unsigned id) noexcept {
  try {
    image.m_strStatus = MessageText(id);
  } catch (...) {
    image.m_strStatus.clear();
  }
}

// Sets the status text to `text`, or to message `out_of_memory` when the copy
// finds no memory.
inline void SetStatusText(CAtloImage& image, const char* text, unsigned out_of_memory) noexcept {
  try {
    image.m_strStatus = text;
  } catch (...) {
    SetStatus(image, out_of_memory);
  }
}

// Raises the format failure `id`.
[[noreturn]] inline void Fail(unsigned id) { throw FormatFailure{id}; }

// Runs `body`, which reports a format failure through Fail, a file failure
// as FileError and exhaustion as std::bad_alloc; anything else a caller's
// source or sink throws counts as a failure of the file too, with the
// exception's own text where it has one. The streams are
// locals of `body`, so unwinding has closed (or abandoned) the file before a
// failure is handled here. On a failure the status text becomes the
// failure's text (`out_of_memory` for std::bad_alloc), "ERROR" is reported
// and the image reset. The done report always comes last. Returns true when
// `body` returned normally.
template <typename Body>
bool RunGuarded(CAtloImage& image, const Reporter& report, unsigned out_of_memory, Body&& body) noexcept {
  bool ok = true;
  try {
    body();
  } catch (const FormatFailure& failure) {
    ok = false;
    SetStatus(image, failure.id);
  } catch (const FileError& error) {
    ok = false;
    SetStatusText(image, error.what(), out_of_memory);
  } catch (const std::bad_alloc&) {
    ok = false;
    SetStatus(image, out_of_memory);
  } catch (const std::exception& error) {
    ok = false;
    SetStatusText(image, error.what(), out_of_memory);
  } catch (...) {
    ok = false;
    SetStatusText(image, "Unknown failure.", out_of_memory);
  }
  // A callback that throws is the caller's fault; it is kept from escaping,
  // since the caller has been promised that nothing does.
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
