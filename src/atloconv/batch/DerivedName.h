// Which part of a BMP's name the user named and which the batch derived
// from the tree it walks: a name the user typed is the user's choice, one
// the batch made up from what it found is not (see os::DerivedName).
#pragma once

#include <string>
#include <string_view>

#include "batch/Options.h"
#include "os/StagedOutput.h"

namespace atloconv::batch {

// The rules for the BMP `output` of `input`. Under -o the -o folder is the
// user's and everything below it derived, its folders made as needed; next
// to the input, the SOURCE folder it was found in (or the folder of a SOURCE
// file) is the user's, and the folders below it may be links only with
// --follow. The BMP's own name is always derived. A member of the pack
// `archive` (empty for a file) is found where its pack is, as a file there
// would be, and the pack's output folder and those below it are the batch's
// own, made as needed.
atlo::os::DerivedName DerivedPartOf(const Options& options, const std::string& input, const std::string& output,
                                    const std::string& archive = {});

// Where the last component of `name` starts (0 when it has no folder part).
std::size_t LeafStart(std::string_view name);

}  // namespace atloconv::batch
