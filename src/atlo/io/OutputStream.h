// A buffered writer over a WriteSink.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstring>
#include <memory>

namespace atlo::io {

// Gathers writes in a large buffer, so that the system sees one write per
// buffer-full. A write that does not fit tops the buffer up and writes it
// out; what is left of it then goes straight to the sink when it is at least
// a buffer-full, and into the buffer otherwise.
class OutputStream {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{256} * 1024;

  // Writes to `sink`, which must outlive the stream and be open by the first
  // Write: a writer makes the stream (its one allocation) before it opens
  // the sink, so that a refusal for memory touches no output. `buffer_size`
  // (at least 1) is for tests that reach the buffer's edges with small
  // outputs. Throws std::bad_alloc.
  explicit OutputStream(WriteSink& sink, std::size_t buffer_size = kBufferSize);
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;
  // Without a successful Close, gives up the output: the buffered bytes are
  // dropped and the sink is abandoned (see WriteSink). Reports nothing.
  ~OutputStream() {
    if (!closed_) sink_.Abandon();
  }

  // Stores `size` bytes or throws FileError; a failure may also show at a
  // later Write or at Close, since the bytes are buffered. `data` may be null
  // when `size` is 0.
  void Write(const void* data, std::size_t size) {
    if (size <= size_ - used_) {
      if (size != 0) std::memcpy(buffer_.get() + used_, data, size);
      used_ += size;
      return;
    }
    WriteSlow(static_cast<const std::uint8_t*>(data), size);
  }

  // Room for the next `size` bytes, which the caller writes there at once, in
  // place of a Write of them: a scan line is drawn straight into the buffer.
  // `size` must be at most the buffer size. Throws FileError when the buffer
  // had to be written out to make room and that failed.
  std::uint8_t* Append(std::size_t size) {
    if (size > size_ - used_) Drain();
    std::uint8_t* at = buffer_.get() + used_;
    used_ += size;
    return at;
  }

  // Stores what is buffered and commits the sink. Throws FileError.
  void Close();

 private:
  void WriteSlow(const std::uint8_t* data, std::size_t size);
  // Writes out what is buffered. Throws FileError.
  void Drain();

  WriteSink& sink_;
  std::size_t size_;  // of buffer_
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t used_ = 0;
  bool closed_ = false;
};

}  // namespace atlo::io
