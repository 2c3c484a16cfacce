// A source and a sink that wrap the library's file source and sink and make
// them fail where a plan says, as a failing disk, a file cut short under the
// reader or a full file system would.
#pragma once

#include <atloconv/AtloImage.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// What a faulty source does from its read number `at` on (reads count from
// 0, every ReadSome call one).
enum class ReadFault : std::uint8_t {
  kNone,
  kFail,      // that read throws a FileError
  kEndEarly,  // that read and every later one deliver nothing: the file ends there
};

// Reads through `inner`, at most `chunk` bytes a read (at least 1), and
// fails as the plan says.
class FaultySource final : public atlo::ReadSource {
 public:
  FaultySource(atlo::ReadSource& inner, std::size_t chunk, ReadFault fault, std::size_t at)
      : inner_(inner), chunk_(std::max<std::size_t>(chunk, 1)), fault_(fault), at_(at) {}

  void Open() override { inner_.Open(); }
  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override {
    const std::size_t read = reads_++;
    if (fault_ != ReadFault::kNone && read >= at_) {
      fired_ = true;
      if (fault_ == ReadFault::kFail) throw atlo::FileError("read", "in.at", "Input/output error");
      return 0;
    }
    return inner_.ReadSome(data, std::min(size, chunk_));
  }
  std::uint64_t Length() override { return inner_.Length(); }
  void Close() override { inner_.Close(); }

  // True once the fault has struck.
  bool fired() const { return fired_; }
  // The status a load takes from a read that fails.
  static std::string FailureText() { return atlo::FileError("read", "in.at", "Input/output error").what(); }

 private:
  atlo::ReadSource& inner_;
  std::size_t chunk_;
  ReadFault fault_;
  std::size_t at_;
  std::size_t reads_ = 0;
  bool fired_ = false;
};

// Where a faulty sink fails.
enum class WriteFault : std::uint8_t {
  kNone,
  kAfterOpen,  // Open throws once the output is open
  kInWrite,    // write number `at` stores `keep` sixteenths of its bytes, then throws
  kAtCommit,   // Commit throws before the output is put in place
};

// Writes through `inner`, failing as the plan says. Abandon always reaches
// `inner`, which must then leave no trace.
class FaultySink final : public atlo::WriteSink {
 public:
  FaultySink(atlo::WriteSink& inner, WriteFault fault, std::size_t at, std::size_t keep)
      : inner_(inner), fault_(fault), at_(at), keep_(keep) {}

  void Open() override {
    inner_.Open();
    if (fault_ == WriteFault::kAfterOpen) Fail();
  }
  void Write(const std::uint8_t* data, std::size_t size) override {
    if (fault_ == WriteFault::kInWrite && writes_++ == at_) {
      inner_.Write(data, size / 16 * std::min<std::size_t>(keep_, 16));
      Fail();
    }
    inner_.Write(data, size);
  }
  void Commit() override {
    if (fault_ == WriteFault::kAtCommit) Fail();
    inner_.Commit();
  }
  void Abandon() noexcept override { inner_.Abandon(); }

  bool fired() const { return fired_; }
  static std::string FailureText() { return atlo::FileError("write", "out.bmp", "No space left on device").what(); }

 private:
  [[noreturn]] void Fail() {
    fired_ = true;
    throw atlo::FileError("write", "out.bmp", "No space left on device");
  }

  atlo::WriteSink& inner_;
  WriteFault fault_;
  std::size_t at_;
  std::size_t keep_;
  std::size_t writes_ = 0;
  bool fired_ = false;
};

}  // namespace fuzzing
