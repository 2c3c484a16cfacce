#include "capi/CallbackStreams.h"

#include <cerrno>
#include <cstring>

#include "image/Status.h"

namespace atlo::capi {

// errno is cleared before each call, so that what a failed call leaves in it
// is the callback's own reason (0 when it gave none), not an older value.
std::size_t CallbackSource::ReadSome(std::uint8_t* data, std::size_t size) {
  errno = 0;
  const std::size_t got = read_(user_, data, size);
  if (got == ATLO_READ_FAILED || got > size) {
    error_ = errno;
    image::Fail(IDS_ERR_READ_CALLBACK);
  }
  return got;
}

void CallbackSink::Write(const std::uint8_t* data, std::size_t size) {
  errno = 0;
  if (write_(user_, data, size) != 0) {
    error_ = errno;
    image::Fail(IDS_ERR_WRITE_CALLBACK);
  }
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
