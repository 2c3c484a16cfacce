// A buffered reader over a ReadSource.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstring>
#include <memory>

namespace atlo::io {

// Serves reads from its own buffer, so that the many one- and two-byte reads
// of a compressed row cost a copy each and no system call. A read that the
// buffer cannot serve takes what is buffered, then reads straight into the
// caller's memory while at least a buffer-full is still wanted, and refills
// the buffer for the rest.
class InputStream {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  // Reads the opened `source`, which must outlive the stream; `buffer_size` (at least 1) is for
  // tests that reach the buffer's edges with small inputs. Throws
  // std::bad_alloc.
  explicit InputStream(ReadSource& source, std::size_t buffer_size = kBufferSize);
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;
  ~InputStream() = default;  // the source's destruction closes it

  // The source's length in bytes. Throws FileError.
  std::uint64_t Length() { return source_.Length(); }

  // Reads up to `size` bytes; fewer only at the end of the input, where it
  // raises nothing. `data` may be null when `size` is 0. Throws FileError on
  // a read error.
  std::size_t Read(void* data, std::size_t size) {
    if (size <= end_ - begin_) {
      if (size != 0) std::memcpy(data, buffer_.get() + begin_, size);
      begin_ += size;
      return size;
    }
    return ReadSlow(static_cast<std::uint8_t*>(data), size);
  }

  // Direct access to the buffered bytes, for decoders that parse in place:
  // Fill makes at least `want` (at most the buffer size) bytes available unless
  // the input ends first and returns how many are; Data points at them and
  // Skip(n) consumes n of them (n <= Available()). Throws FileError.
  std::size_t Fill(std::size_t want);
  std::size_t Available() const noexcept { return end_ - begin_; }
  const std::uint8_t* Data() const noexcept { return buffer_.get() + begin_; }
  void Skip(std::size_t n) noexcept { begin_ += n; }

  // The offset of the next byte Read would deliver. Costs no system call.
  std::uint64_t Position() const noexcept { return source_offset_ - (end_ - begin_); }

  // Closes the source. Throws FileError.
  void Close() { source_.Close(); }

 private:
  std::size_t ReadSlow(std::uint8_t* data, std::size_t size);

  ReadSource& source_;
  std::size_t size_;  // of buffer_
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t begin_ = 0;            // next unread byte in buffer_
  std::size_t end_ = 0;              // end of the valid bytes in buffer_
  std::uint64_t source_offset_ = 0;  // bytes taken from the source so far
  bool at_end_ = false;
};

}  // namespace atlo::io
