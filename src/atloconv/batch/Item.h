// One input of the batch as the walk hands it to a worker.
#pragma once

#include <atloconv/AtloImage.h>

#include <memory>
#include <string>

#include "batch/os/Folders.h"

namespace atloconv::batch {

struct Item {
  std::string input;             // as it is opened (UTF-8 on Windows)
  std::string output;            // the BMP's name (the PNG's with --format png); empty for an input that gets none
  std::string png_output;        // with --format both: the PNG's name
  os::FileIdentity identity;     // the file the walk found there; unknown when it could not look
  bool follow = false;           // opened through a link (a SOURCE, or with --follow)
  const char* failed = nullptr;  // a failure of the walk: its operation ("open", "read")
  int error = 0;                 // and the system's error number
  // With no output and no failure of the walk: why (a refused member of a
  // pack, a damaged pack), the whole message.
  std::string status;
  // A member of a pack: the pack's name ("PACK.ZIP" of "PACK.ZIP/IN/A.AT").
  std::string archive;
  // A member's bytes: a small one's read whole, a larger one's lent by the
  // walk, which waits in the archive until the last owner lets go; null for
  // a file (or a refused member).
  std::shared_ptr<atlo::ReadSource> member;
  bool skipped = false;  // with a status and no output: left alone, no failure
};

}  // namespace atloconv::batch
