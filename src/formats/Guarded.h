// The one place where a file operation's failures become its outcome.
#pragma once

#include <new>

#include "formats/Progress.h"
#include "platform/FileError.h"

namespace formats {

// A format failure: the file breaks a rule of the format; `id` is the
// message of the rule. A type of its own, so that no stray integer thrown
// elsewhere can pass for one.
struct FormatFailure {
  unsigned id;
};

// Raises the format failure `id`.
[[noreturn]] inline void Fail(unsigned id) { throw FormatFailure{id}; }

// Runs `body`, which reports a format failure through Fail, a file failure
// as platform::FileError and exhaustion as std::bad_alloc. The streams are
// locals of `body`, so unwinding has closed (or abandoned) the file before a
// failure is handled here. On a failure the status text becomes the
// failure's text (`out_of_memory` for std::bad_alloc), "ERROR" is reported
// and the image reset. The done report always comes last. Returns true when
// `body` returned normally.
template <typename Body>
bool RunGuarded(CAtloImage& image, const Reporter& report, unsigned out_of_memory, Body&& body) {
  bool ok = true;
  try {
    body();
  } catch (const FormatFailure& failure) {
    ok = false;
    image.m_strStatus = MessageText(failure.id);
  } catch (const platform::FileError& error) {
    ok = false;
    image.m_strStatus = error.what();
  } catch (const std::bad_alloc&) {
    ok = false;
    image.m_strStatus = MessageText(out_of_memory);
  }
  if (!ok) {
    report.Stage("ERROR", 100);
    image.Reset();
  }
  report.Done();
  return ok;
}

}  // namespace formats
