// An input fed from bytes in memory, for the fuzzer and for tests.
#pragma once

#include <cstring>
#include <vector>

#include "platform/Streams.h"

namespace platform {

// Serves a copy of the given bytes; never fails.
class MemorySource : public ReadSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}

  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override {
    const std::size_t left = bytes_.size() - offset_;
    const std::size_t n = size < left ? size : left;
    if (n != 0) std::memcpy(data, bytes_.data() + offset_, n);
    offset_ += n;
    return n;
  }
  std::uint64_t Length() override { return bytes_.size(); }
  void Close() override {}

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t offset_ = 0;
};

}  // namespace platform
