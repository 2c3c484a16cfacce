/*
 * Passes bytes to the sink a full buffer at a time, with a shorter piece only when a drain comes
 * early.
 */
#include "io/OutputStream.h"

namespace atlo::io {

OutputStream::OutputStream(WriteSink& sink, std::size_t buffer_size)
    : sink_(sink),
      size_(buffer_size != 0 ? buffer_size : 1),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(size_)) {}

// With size_ 8, used_ 6 and 11 bytes given, 2 fill the buffer and the other 9 bypass it.
void OutputStream::WriteSlow(const std::uint8_t* data, std::size_t size) {
  const std::size_t fill = size_ - used_;
  std::memcpy(buffer_.get() + used_, data, fill);
  sink_.Write(buffer_.get(), size_);
  used_ = 0;
  data += fill;
  size -= fill;
  if (size >= size_) {
    sink_.Write(data, size);
  } else {
    std::memcpy(buffer_.get(), data, size);
    used_ = size;
  }
}

void OutputStream::Drain() {
  const std::size_t n = used_;
  used_ = 0;
  if (n != 0) sink_.Write(buffer_.get(), n);
}

void OutputStream::Close() {
  Drain();
  sink_.Commit();
  // Set last, so that if Drain or Commit throws, the destructor still abandons the sink.
  closed_ = true;
}

}  // namespace atlo::io
