/*
 * Gathers written bytes in one growing malloc block that the sink owns until Release hands it
 * over; Open, Abandon and the destructor free whatever was not released.
 */
#include "capi/MallocSink.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace atlo::capi {

MallocSink::~MallocSink() { MallocSink::Abandon(); }

void MallocSink::Open() { Abandon(); }

void MallocSink::Write(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  // Compared by subtraction because size_ + size could itself wrap around.
  if (size > kMax - size_) throw std::bad_alloc();
  const std::size_t needed = size_ + size;
  if (needed > capacity_) {
    // Doubling keeps the copies of a long output linear in its size.
    std::size_t capacity = capacity_ > kMax / 2 ? kMax : capacity_ * 2;
    // Covers the first write, where doubling 0 gives 0, and large ones: 6 bytes held in 8, plus 20
    // more, need 26, not 16.
    if (capacity < needed) capacity = needed;
    void* grown = std::realloc(data_, capacity);  // NOLINT(cppcoreguidelines-no-malloc)
    // A failed realloc leaves the old block valid and data_ still pointing to it, so Abandon can
    // free it.
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, data, size);
  size_ = needed;
}

void MallocSink::Commit() {}

void MallocSink::Abandon() noexcept {
  std::free(data_);  // NOLINT(cppcoreguidelines-no-malloc)
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

void* MallocSink::Release(std::size_t& size) noexcept {
  void* data = data_;
  size = size_;
  // Forgetting the block keeps a later Abandon from freeing what the caller now owns.
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return data;
}

}  // namespace atlo::capi
