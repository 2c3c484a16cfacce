/*
 * Gathers small writes into one buffer and passes them to the sink in order; only Close commits
 * the output.
 */
#include "platform/OutputStream.h"

namespace platform {

OutputStream::OutputStream(std::unique_ptr<WriteSink> sink)
    : sink_(std::move(sink)),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {}

// `size` must be at least the free space, because the first copy fills the buffer whatever `size`
// is.
void OutputStream::WriteSlow(const std::uint8_t* data, std::size_t size) {
  const std::size_t fill = kBufferSize - used_;
  std::memcpy(buffer_.get() + used_, data, fill);
  sink_->Write(buffer_.get(), kBufferSize);
  used_ = 0;
  data += fill;
  size -= fill;
  if (size >= kBufferSize) {
    sink_->Write(data, size);
  } else {
    std::memcpy(buffer_.get(), data, size);
    used_ = size;
  }
}

void OutputStream::Drain() {
  const std::size_t n = used_;
  // Cleared before the write, so that bytes whose write throws are not sent again.
  used_ = 0;
  if (n != 0) sink_->Write(buffer_.get(), n);
}

void OutputStream::Close() {
  if (used_ != 0) {
    const std::size_t n = used_;
    used_ = 0;
    sink_->Write(buffer_.get(), n);
  }
  sink_->Commit();
}

}  // namespace platform
