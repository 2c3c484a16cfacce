// The conversion step of a run: saving the loaded picture as a BMP.
#pragma once

#include <atloconv/AtloImage.h>

#include "single/CommandLine.h"
#include "single/ExitCode.h"

namespace atloconv::single {

// Saves the loaded `image` as the BMP `command` names (see OutputName),
// printing the save messages. Returns kDone when the BMP was written or the
// file held no image, kSaveFailed when the save failed.
ExitCode ConvertToBmp(atlo::CAtloImage& image, const CommandLine& command);

}  // namespace atloconv::single
