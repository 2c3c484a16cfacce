// A thumbnail's file, written through the batch's output path.
#pragma once

#include <atloconv/AtloImage.h>

#include <string>
#include <vector>

#include "batch/Committer.h"
#include "os/StagedOutput.h"

namespace atloconv::batch::gallery {

// Makes the thumbnail of the loaded picture and writes it to `name` as
// WriteGalleryFile writes (`derived` its rules; a staged file joins
// `parts`). Returns false with the failure's text in `status` and its
// message id in `id`: the render's, the encoder's or the file's. Throws only
// std::bad_alloc.
bool SaveThumbnail(const atlo::CAtloImage& image, const std::string& name, const atlo::os::DerivedName& derived,
                   std::vector<StagedPart>& parts, std::string& status, unsigned& id);

}  // namespace atloconv::batch::gallery
