// The three kinds of POSIX output behind a FileSink.
#pragma once

#include <atloconv/AtloImage.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "os/Files.h"
#include "os/posix/Descriptor.h"
#include "os/posix/OutputFolder.h"

namespace atlo::os {

// An output written through one descriptor. For a file on a disk, the
// kernel is asked to start writing each few megabytes out as soon as they
// are written, so that the sync at the end has little left to do and a big
// picture costs about what writing and syncing its bytes costs.
class DescriptorOutput : public WriteSink {
 public:
  void Write(const std::uint8_t* data, std::size_t size) final;

 protected:
  DescriptorOutput(std::string name, Descriptor fd, bool write_back) noexcept
      : name_(std::move(name)), fd_(std::move(fd)), write_back_(write_back) {}
  // fsync, where the file supports it; throws FileError ("write").
  void Sync();

  std::string name_;  // as the caller gave it, for messages
  Descriptor fd_;
  // Set for a file written in place: each write is bracketed as a create
  // is (see FileSinkHooks::EnterCreate), so that an interruption, which
  // empties the file, never does so while a write is under way and the
  // write then leaves bytes after a hole.
  FileSinkHooks* bracket_ = nullptr;

 private:
  bool write_back_;
  std::uint64_t written_ = 0;    // bytes written so far
  std::uint64_t submitted_ = 0;  // bytes handed to the kernel's write-back
};

// A device, FIFO, pipe or socket, written as it is.
class DirectOutput final : public DescriptorOutput {
 public:
  DirectOutput(std::string name, Descriptor fd, FileSinkHooks* hooks) noexcept;
  void Commit() override;
  void Abandon() noexcept override { fd_.Close(); }
};

// An existing file written through its own descriptor, because it cannot be
// replaced (its folder lets this user neither create the temporary file nor
// rename over it, or it is a mount point). The caller has taken an exclusive
// lock on it and empties it once this is made; a save that does not commit
// leaves it empty, so that no broken BMP passes for a picture.
class InPlaceOutput final : public DescriptorOutput {
 public:
  InPlaceOutput(std::string name, Descriptor fd, FileSinkHooks* hooks) noexcept;
  ~InPlaceOutput() override { InPlaceOutput::Abandon(); }
  void Commit() override;
  void Abandon() noexcept override;

 private:
  FileSinkHooks* hooks_;
};

// What a replaced file keeps: its owner, group and mode, and (through `old`,
// the replaced file open for reading, when it could be opened) its
// attributes.
struct Keep {
  bool replacing = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  Descriptor old;
};

// A new temporary file in the found output's folder, which Commit renames
// over the output's leaf there. Once staged (Stage), Commit stops before the
// sync and the rename, which wait for the caller (see StagedOutput).
class ReplacingOutput final : public DescriptorOutput, public StagedOutput {
 public:
  // Takes `place` and `keep`, and only then creates the temporary file (mode
  // `create_mode` less the umask) and arms its removal through `hooks`, so
  // that the folder, the file and its name have an owner at every step, also
  // when an allocation throws. Null, with `error` set to the errno of the
  // failed create, when the file cannot be created; `place` is then as it
  // was.
  static std::unique_ptr<ReplacingOutput> Create(const std::string& name, OutputPlace& place, Keep&& keep,
                                                 mode_t create_mode, FileSinkHooks* hooks, int& error);
  // Only Create makes one (through std::make_unique).
  class Token {
    friend class ReplacingOutput;
    Token() = default;
  };
  ReplacingOutput(Token, const std::string& name, OutputPlace&& place, Keep&& keep, FileSinkHooks* hooks);
  ~ReplacingOutput() override { ReplacingOutput::Abandon(); }
  void Commit() override;
  void Abandon() noexcept override;

  void Stage() noexcept { staged_ = true; }
  void MakeDurable() override { Sync(); }
  int Folder() const noexcept override { return place_.folder.get(); }
  void Place() override;

 private:
  // Creates the temporary file; 0 or the errno of the failure.
  int CreateTemporary(mode_t create_mode);

  OutputPlace place_;
  std::string temp_;  // empty until the file is created
  Keep keep_;
  FileSinkHooks* hooks_;
  bool done_ = false;    // committed or abandoned
  bool staged_ = false;  // Commit leaves the sync and Place to the caller
};

}  // namespace atlo::os
