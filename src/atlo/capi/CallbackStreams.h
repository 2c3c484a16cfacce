// The C caller's callbacks and buffers as the C++ sources and sinks the
// image reads and writes.
#pragma once

#include <atloconv/AtloImage.h>
#include <atloconv/atloconv.h>

#include <cstddef>
#include <cstdint>

namespace atlo::capi {

// Reads through an atlo_read_fn; a failure of it (ATLO_READ_FAILED, or more
// bytes than asked for) fails the load with IDS_ERR_READ_CALLBACK, and
// error() is then the errno the callback left. Its length is unknown (0).
class CallbackSource final : public ReadSource {
 public:
  CallbackSource(atlo_read_fn read, void* user) noexcept : read_(read), user_(user) {}

  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override;
  std::uint64_t Length() override { return 0; }
  void Close() override {}

  int error() const noexcept { return error_; }

 private:
  atlo_read_fn read_;
  void* user_;
  int error_ = 0;
};

// Writes through an atlo_write_fn; a failure of it fails the save with
// IDS_ERR_WRITE_CALLBACK, and error() is then the errno the callback left.
class CallbackSink final : public WriteSink {
 public:
  CallbackSink(atlo_write_fn write, void* user) noexcept : write_(write), user_(user) {}

  void Write(const std::uint8_t* data, std::size_t size) override;
  void Commit() override {}
  void Abandon() noexcept override {}

  int error() const noexcept { return error_; }

 private:
  atlo_write_fn write_;
  void* user_;
  int error_ = 0;
};

// Writes into the caller's `capacity` bytes at `buffer`, which the save has
// checked are enough; more would fail as a full file.
class BufferSink final : public WriteSink {
 public:
  BufferSink(std::uint8_t* buffer, std::size_t capacity) noexcept : buffer_(buffer), capacity_(capacity) {}

  void Open() override { size_ = 0; }
  void Write(const std::uint8_t* data, std::size_t size) override;
  void Commit() override {}
  void Abandon() noexcept override { size_ = 0; }

  std::size_t size() const noexcept { return size_; }

 private:
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// Writes into the caller's `capacity` bytes at `buffer` for an output whose
// size is known only at its end (a PNG): what does not fit is counted, not
// stored, so that the save runs to its end and the caller learns that the
// buffer was too small without the picture being given up.
class CappedSink final : public WriteSink {
 public:
  CappedSink(std::uint8_t* buffer, std::size_t capacity) noexcept : buffer_(buffer), capacity_(capacity) {}

  void Open() override { size_ = 0; }
  void Write(const std::uint8_t* data, std::size_t size) override;
  void Commit() override {}
  void Abandon() noexcept override { size_ = 0; }

  // True when more bytes came than the buffer holds.
  bool overflowed() const noexcept { return size_ > capacity_; }
  std::uint64_t size() const noexcept { return size_; }

 private:
  std::uint8_t* buffer_;
  std::size_t capacity_;
  std::uint64_t size_ = 0;
};

}  // namespace atlo::capi
