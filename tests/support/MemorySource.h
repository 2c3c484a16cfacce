// An input fed from bytes in memory a few at a time, for the fuzzer and for
// the tests of short reads.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstring>
#include <vector>

namespace testing_support {

// Serves a copy of the given bytes, at most `chunk` of them a call (as a pipe
// or a slow disk may); never fails.
class ChunkedSource : public atlo::ReadSource {
 public:
  ChunkedSource(const std::uint8_t* data, std::size_t size, std::size_t chunk = static_cast<std::size_t>(-1))
      : bytes_(data, data + size), chunk_(chunk) {}

  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override {
    const std::size_t left = bytes_.size() - offset_;
    std::size_t n = size < left ? size : left;
    if (n > chunk_) n = chunk_;
    if (n != 0) std::memcpy(data, bytes_.data() + offset_, n);
    offset_ += n;
    return n;
  }
  std::uint64_t Length() override { return bytes_.size(); }
  void Close() override {}

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

}  // namespace testing_support
