/*
 * Hands out bytes it does not own, advancing an offset by the least of the room asked for, the
 * bytes left and the chunk.
 */
#include "ChunkedSource.h"

#include <algorithm>
#include <cstring>

namespace fuzzing {

// A chunk of 0 would make every read deliver nothing, which reads as the end, so it counts as 1.
ChunkedSource::ChunkedSource(const std::uint8_t* data, std::size_t size, std::size_t chunk) noexcept
    : data_(data), size_(size), chunk_(std::max<std::size_t>(chunk, 1)) {}

std::size_t ChunkedSource::ReadSome(std::uint8_t* data, std::size_t size) {
  const std::size_t n = std::min({size, size_ - offset_, chunk_});
  if (n != 0) std::memcpy(data, data_ + offset_, n);
  offset_ += n;
  return n;
}

std::uint64_t ChunkedSource::Length() { return size_; }

void ChunkedSource::Close() {}

}  // namespace fuzzing
