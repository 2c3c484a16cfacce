// The one place where a file operation's failures become its outcome.
#pragma once

#include <new>

#include "platform/FileError.h"
#include "formats/Progress.h"

namespace formats {

// Runs `body`, which reports a format failure by throwing its message id, a
// file failure as platform::FileError and exhaustion as std::bad_alloc. On a
// failure: `give_up` closes the file (reporting nothing), the status text
// becomes the failure's text (`out_of_memory` for std::bad_alloc), "ERROR" is
// reported and the image reset. The done report always comes last. Returns
// true when `body` returned normally.
template <typename Body, typename GiveUp>
bool RunGuarded(CAtloImage& image, const Reporter& report, unsigned out_of_memory, Body&& body, GiveUp&& give_up) {
  bool ok = true;
  try {
    body();
  } catch (unsigned id) {
    ok = false;
    give_up();
    image.m_strStatus = MessageText(id);
  } catch (const platform::FileError& error) {
    ok = false;
    give_up();
    image.m_strStatus = error.what();
  } catch (const std::bad_alloc&) {
    ok = false;
    give_up();
    image.m_strStatus = MessageText(out_of_memory);
  }
  if (!ok) {
    report.Text("ERROR", 100, true);
    image.Reset();
  }
  report.Done();
  return ok;
}

}  // namespace formats
