/*
 * Takes one finished buffer through FileSink's open, write and commit, abandoning the sink on a
 * FileError, and passes on whatever is still staged afterwards.
 */
#include "batch/gallery/GalleryFile.h"

#include <atloconv/AtloImage.h>

#include <memory>
#include <utility>

namespace atloconv::batch::gallery {

bool WriteGalleryFile(const std::string& name, const atlo::os::DerivedName& derived, const std::uint8_t* data,
                      std::size_t size, std::vector<StagedPart>& parts, std::string& status) {
  StagedPart part;
  part.hooks = std::make_unique<common::PendingOutput>();
  part.mode = std::make_unique<atlo::os::OutputMode>(part.hooks.get(), derived, true);
  atlo::FileSink sink(name, part.mode.get());
  try {
    sink.Open();
    sink.Write(data, size);
    sink.Commit();
  } catch (const atlo::FileError& error) {
    sink.Abandon();
    status = error.what();
    return false;
  }
  part.staged = part.mode->staged();
  if (part.staged == nullptr) return true;  // committed as atloconv commits
  part.name = name;
  part.companion = true;
  // The mode was given a raw pointer to the hooks; both objects live on the heap, so moving the
  // part keeps that pointer good.
  parts.push_back(std::move(part));
  return true;
}

}  // namespace atloconv::batch::gallery
