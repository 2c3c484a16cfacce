// A file of the gallery (a thumbnail, a page), written through the batch's
// output path and committed as its outputs are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/Committer.h"
#include "os/StagedOutput.h"

namespace atloconv::batch::gallery {

// Writes the `size` bytes at `data` to `name` (`derived` its rules, see
// os::DerivedName) through FileSink in the batch's staging mode: a staged
// file joins `parts` as a companion, to be committed with them; any other
// is in place when it returns. False, with the failure's text in `status`,
// when it could not be written. Throws only std::bad_alloc.
bool WriteGalleryFile(const std::string& name, const atlo::os::DerivedName& derived, const std::uint8_t* data,
                      std::size_t size, std::vector<StagedPart>& parts, std::string& status);

}  // namespace atloconv::batch::gallery
