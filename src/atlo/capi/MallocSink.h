// A sink whose bytes end up in one block from malloc, so that a C caller can
// take them and give them back to free.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstddef>
#include <cstdint>

namespace atlo::capi {

class MallocSink final : public WriteSink {
 public:
  MallocSink() noexcept = default;
  MallocSink(const MallocSink&) = delete;
  MallocSink& operator=(const MallocSink&) = delete;
  ~MallocSink() override;

  void Open() override;
  void Write(const std::uint8_t* data, std::size_t size) override;
  void Commit() override;
  void Abandon() noexcept override;

  // After a Commit: hands the block (nullptr for no bytes) and its size to
  // the caller, who frees it with std::free; the sink is empty afterwards.
  void* Release(std::size_t& size) noexcept;

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace atlo::capi
