// An input of the batch, opened once for the look at its header and its
// load, and the look at its BMP that decides whether it is up to date.
#pragma once

#include <atloconv/AtloImage.h>

#include <cstdint>
#include <memory>
#include <string>

#include "batch/Result.h"
#include "batch/os/Folders.h"

namespace atloconv::batch::os {

// A file's modification time.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;

  auto operator<=>(const FileTime&) const = default;
};

// The reasons of an input that is not what the walk found.
inline constexpr const char* kNotRegular = "Not a regular file";
inline constexpr const char* kChanged = "Not the file that was found there";

// The input file, open. Open rewinds it, so that one descriptor serves the
// probe and the load; Close keeps it open until the object goes.
class InputFile final : public atlo::ReadSource {
 public:
  // Opens `name` for reading: through a link only with `follow`, never
  // waiting on a FIFO, and only when it is a regular file and, when
  // `expected` is known, that very file. Null with `failure` set (operation
  // "open") otherwise. Throws std::bad_alloc.
  static std::unique_ptr<InputFile> Open(const std::string& name, const FileIdentity& expected, bool follow,
                                         Failure& failure);

  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  void Open() override;
  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override;
  std::uint64_t Length() override;
  void Close() override {}

  // The modification time as the open file had it.
  FileTime modified() const noexcept { return modified_; }

 private:
  InputFile(std::string name, std::intptr_t handle, std::uint64_t length, FileTime modified)
      : name_(std::move(name)), handle_(handle), length_(length), modified_(modified) {}

  std::string name_;
  std::intptr_t handle_;
  std::uint64_t length_;
  FileTime modified_;
};

// The modification time of the file `name` (a link followed); false when it
// cannot be looked at.
bool ModifiedOf(const std::string& name, FileTime& modified);

// True when `name` is a regular file itself (no link followed), with its
// size and modification time.
bool LookAtOutput(const std::string& name, std::uint64_t& size, FileTime& modified);

// Gives the open output `handle` (as FileSinkHooks hears it: a descriptor
// on POSIX, a HANDLE on Windows) the modification time `modified`, when it
// is a file on a disk; false when the system refuses.
bool SetModified(std::intptr_t handle, const FileTime& modified) noexcept;

}  // namespace atloconv::batch::os
