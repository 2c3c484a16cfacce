// An input fed from bytes in memory, for the fuzzer and for tests.
#pragma once

#include <cstring>
#include <vector>

#include "platform/SourcesAndSinks.h"

namespace platform {

// Serves a copy of the given bytes, at most `chunk` of them a call (as a pipe
// or a slow disk may); never fails.
class MemorySource : public ReadSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size, std::size_t chunk = static_cast<std::size_t>(-1))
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

}  // namespace platform
