// The fuzz input as a source that delivers it a few bytes at a time.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Serves the `size` bytes at `data`, which must outlive it, at most `chunk`
// (at least 1) of them a read, as a pipe or a slow disk may. Never fails.
// Built without coverage, like the checks: it is no code under test.
class ChunkedSource final : public atlo::ReadSource {
 public:
  ChunkedSource(const std::uint8_t* data, std::size_t size, std::size_t chunk) noexcept;

  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override;
  std::uint64_t Length() override;
  void Close() override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

}  // namespace fuzzing
