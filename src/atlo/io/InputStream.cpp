/*
 * Moves bytes from the source through one buffer, whose unread part lies between begin_ and end_.
 * source_offset_ grows with every read from the source, which keeps Position right on both paths.
 */
#include "io/InputStream.h"

namespace atlo::io {

InputStream::InputStream(ReadSource& source, std::size_t buffer_size)
    : source_(source),
      size_(buffer_size != 0 ? buffer_size : 1),
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(size_)) {}

std::size_t InputStream::ReadSlow(std::uint8_t* data, std::size_t size) {
  std::size_t done = end_ - begin_;
  if (done != 0) std::memcpy(data, buffer_.get() + begin_, done);
  begin_ = end_ = 0;
  while (done < size && !at_end_) {
    const std::size_t want = size - done;
    std::size_t got;
    // With a 4-byte buffer, 6 wanted bytes go straight to the caller; 2 wanted bytes refill the
    // buffer, and begin_ = 2 leaves the rest for the next read.
    if (want >= size_) {
      got = source_.ReadSome(data + done, want);
      source_offset_ += got;
      done += got;
    } else {
      got = source_.ReadSome(buffer_.get(), size_);
      source_offset_ += got;
      end_ = got;
      const std::size_t n = got < want ? got : want;
      std::memcpy(data + done, buffer_.get(), n);
      begin_ = n;
      done += n;
    }
    // A read of 0 bytes marks the end for good; a short one only loops again.
    if (got == 0) at_end_ = true;
  }
  return done;
}

std::size_t InputStream::Fill(std::size_t want) {
  if (want > size_) want = size_;
  if (end_ - begin_ >= want) return end_ - begin_;
  // Moves the unread bytes to the front to make room behind them, so pointers from Data() no
  // longer hold.
  if (begin_ != 0) {
    std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  while (end_ < want && !at_end_) {
    const std::size_t got = source_.ReadSome(buffer_.get() + end_, size_ - end_);
    source_offset_ += got;
    end_ += got;
    if (got == 0) at_end_ = true;
  }
  return end_;
}

}  // namespace atlo::io
