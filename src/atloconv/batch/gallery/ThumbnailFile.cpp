/*
 * Renders a loaded picture's thumbnail into memory and hands the PNG bytes to WriteGalleryFile,
 * turning a failure at either step into a message id and a text.
 */
#include "batch/gallery/ThumbnailFile.h"

#include <cstdint>
#include <exception>
#include <new>

#include "batch/gallery/GalleryFile.h"
#include "batch/gallery/Thumbnail.h"

namespace atloconv::batch::gallery {

bool SaveThumbnail(const atlo::CAtloImage& image, const std::string& name, const atlo::os::DerivedName& derived,
                   std::vector<StagedPart>& parts, std::string& status, unsigned& id) {
  std::vector<std::uint8_t> png;
  try {
    id = MakeThumbnail(image, png);
  } catch (const std::bad_alloc&) {
    // No return here: the id falls through to the check below, which gives it its text as it does
    // the ids MakeThumbnail returns.
    id = atlo::IDS_ERR_SAVE_OUT_OF_MEMORY;
  } catch (const std::exception& error) {  // the encoder's
    id = atlo::IDS_ERR_FILE;
    status = atlo::FileError("write", name, error.what()).what();
    return false;
  }
  if (id != atlo::IDS_OK) {
    status = atlo::MessageText(id);
    return false;
  }
  if (WriteGalleryFile(name, derived, png.data(), png.size(), parts, status)) return true;
  id = atlo::IDS_ERR_FILE;
  return false;
}

}  // namespace atloconv::batch::gallery
