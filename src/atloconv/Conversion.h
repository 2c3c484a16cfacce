// The conversion step of a run: saving the loaded picture as a BMP.
#pragma once

#include <atloconv/AtloImage.h>

#include <string>

namespace atloconv {

// The BMP name of a run: with one argument the input name followed by
// ".BMP" (appended to the whole name, always upper case), with two the
// second argument unchanged.
std::string OutputName(int argc, char** argv);

// Saves the loaded `image` as the run's BMP, printing the save messages.
// Returns the exit code: 0 when the BMP was written or the file held no
// image, 3 when the save failed.
int ConvertToBmp(atlo::CAtloImage& image, int argc, char** argv);

}  // namespace atloconv
