#include "capi/CallbackStreams.h"

#include <cstring>

#include "image/Status.h"

namespace atlo::capi {

std::size_t CallbackSource::ReadSome(std::uint8_t* data, std::size_t size) {
  const std::size_t got = read_(user_, data, size);
  if (got == ATLO_READ_FAILED || got > size) image::Fail(IDS_ERR_READ_CALLBACK);
  return got;
}

void CallbackSink::Write(const std::uint8_t* data, std::size_t size) {
  if (write_(user_, data, size) != 0) image::Fail(IDS_ERR_WRITE_CALLBACK);
}

void BufferSink::Write(const std::uint8_t* data, std::size_t size) {
  if (size > capacity_ - size_) throw FileError("write", "the caller's buffer", "it is full");
  if (size != 0) std::memcpy(buffer_ + size_, data, size);
  size_ += size;
}

void CappedSink::Write(const std::uint8_t* data, std::size_t size) {
  if (size_ <= capacity_ && size <= capacity_ - size_ && size != 0) std::memcpy(buffer_ + size_, data, size);
  size_ += size;
}

}  // namespace atlo::capi
