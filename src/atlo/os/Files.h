// The operating system's files, behind the source and sink interfaces: the
// input file here, the output file in os/StagedOutput.h.
#pragma once

#include <atloconv/AtloImage.h>

#include <memory>
#include <string>

#include "os/StagedOutput.h"

namespace atlo::os {

// Opens the existing file `name` for reading in byte mode; others may read it
// but, where the system allows it, not write it meanwhile. Throws FileError
// ("open") when it cannot be opened.
std::unique_ptr<ReadSource> OpenInputFile(const std::string& name);

}  // namespace atlo::os
