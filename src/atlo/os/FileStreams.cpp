// The public file source and sink: names kept until Open, the system's files
// (Files.h) behind them from then on.
#include <atloconv/AtloImage.h>

#include "os/Files.h"
#include "os/SystemError.h"

namespace atlo {

FileSource::FileSource(std::string name) : name_(std::move(name)) {}

FileSource::~FileSource() = default;

void FileSource::Open() {
  // Lets go of an earlier file first; if the open then throws, file_ stays null and reads fail
  // with kNotOpen.
  file_.reset();
  file_ = os::OpenInputFile(name_);
}

std::size_t FileSource::ReadSome(std::uint8_t* data, std::size_t size) {
  if (!file_) os::ThrowFileError("read", name_, os::kNotOpen);
  return file_->ReadSome(data, size);
}

std::uint64_t FileSource::Length() {
  if (!file_) os::ThrowFileError("read", name_, os::kNotOpen);
  return file_->Length();
}

void FileSource::Close() {
  if (!file_) return;
  // Taken out of file_ first, so that the source counts as closed even when this Close throws.
  const std::unique_ptr<ReadSource> file = std::move(file_);
  file->Close();
}

FileSink::FileSink(std::string name, FileSinkHooks* hooks) : name_(std::move(name)), hooks_(hooks) {}

FileSink::~FileSink() { FileSink::Abandon(); }

void FileSink::Open() {
  // Gives up an output still pending from an earlier Open.
  Abandon();
  file_ = os::CreateOutputFile(name_, hooks_);
}

void FileSink::Write(const std::uint8_t* data, std::size_t size) {
  if (!file_) os::ThrowFileError("write", name_, os::kNotOpen);
  file_->Write(data, size);
}

void FileSink::Commit() {
  if (!file_) os::ThrowFileError("write", name_, os::kNotOpen);
  // If this throws, file_ is still set, so a later Abandon or the destructor gives the output up;
  // after success both find null and do nothing.
  file_->Commit();
  file_.reset();
}

void FileSink::Abandon() noexcept {
  if (!file_) return;
  file_->Abandon();
  file_.reset();
}

}  // namespace atlo
