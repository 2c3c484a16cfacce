// An output collected in memory, for the fuzzer and for tests.
#pragma once

#include <vector>

#include "platform/SourcesAndSinks.h"

namespace platform {

// Appends everything written to a vector owned by the caller; never fails.
class MemorySink : public WriteSink {
 public:
  explicit MemorySink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

  void Write(const std::uint8_t* data, std::size_t size) override { bytes_.insert(bytes_.end(), data, data + size); }
  void Commit() override {}

 private:
  std::vector<std::uint8_t>& bytes_;
};

}  // namespace platform
