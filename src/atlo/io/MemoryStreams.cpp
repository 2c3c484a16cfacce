// Sources and sinks over memory: the library's bytes-in, bytes-out path.
#include <atloconv/AtloImage.h>

#include <cstring>

namespace atlo {

// A null pointer gets length 0 whatever `size` says, so ReadSome never copies from it. The bytes
// are not copied here and must outlive the reads.
MemorySource::MemorySource(const void* data, std::size_t size) noexcept
    : data_(static_cast<const std::uint8_t*>(data)), size_(data != nullptr ? size : 0) {}

void MemorySource::Open() { offset_ = 0; }

// With 10 bytes and offset_ at 8, a request for 4 copies 2, and the next returns 0.
std::size_t MemorySource::ReadSome(std::uint8_t* data, std::size_t size) {
  const std::size_t left = size_ - offset_;
  const std::size_t n = size < left ? size : left;
  if (n != 0) std::memcpy(data, data_ + offset_, n);
  offset_ += n;
  return n;
}

std::uint64_t MemorySource::Length() { return size_; }

void MemorySource::Close() {}

void MemorySink::Open() { bytes_.clear(); }

void MemorySink::Write(const std::uint8_t* data, std::size_t size) {
  if (size != 0) bytes_.insert(bytes_.end(), data, data + size);
}

void MemorySink::Commit() {}

void MemorySink::Abandon() noexcept {
  bytes_.clear();
  bytes_.shrink_to_fit();
}

}  // namespace atlo
