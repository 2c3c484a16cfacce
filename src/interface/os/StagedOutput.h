// What the library's file code offers a program that saves many files and
// makes them durable together: the output file, its modes (derived names,
// the staged replace), the syncs and the sweep of leftovers. This folder is
// the one part of the library's inside that a program may include; the
// build gives it to the batch program alone.
#pragma once

#include <atloconv/AtloImage.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace atlo::os {

// Starts writing the file `name` so that nothing is lost on failure: the
// bytes go to a new temporary file in the same folder, created exclusively,
// which Commit renames over `name` (following a symbolic link to the file it
// names, and keeping the permission bits, owner and attributes of a file it
// replaces). When `name` exists and is not a regular file (a device, a FIFO)
// it is written directly; a file that cannot be replaced but may be written
// (its folder refuses, or it is a mount point) is written in place, locked.
// Throws FileError ("create") when the output cannot be created, also when
// `name` is a folder, a file the user may not write, or a file or FIFO (to be
// replaced or opened) in a sticky folder that others or the group may write,
// when it belongs neither to the user nor to the folder's owner (Linux's
// protected regular files and FIFOs at their strictest, whatever the
// system's setting, root included); failures name the
// file as `name`, never the temporary one. `hooks`, when not null, hears
// what an interruption would have to undo (see FileSinkHooks); when they are
// an OutputMode, the output works in that mode.
std::unique_ptr<WriteSink> CreateOutputFile(const std::string& name, FileSinkHooks* hooks);

// The part of an output's name that a program derived (from the names in a
// tree it walks, say) rather than the user named (see OutputMode): a name nobody chose, which
// may lead wherever whoever wrote the tree wanted. Its first `given` bytes
// are the user's (a folder, walked as CreateOutputFile walks a name, links
// and all); after them no link is followed (the save fails with `Too many
// levels of symbolic links`, as an open that follows none does), but for
// the folders with `follow_folders`, and the file itself is written only
// when it is a regular file or does not exist yet: a FIFO, device or socket
// there fails at Create with `File exists`, unopened. With `make_folders`
// the missing folders after the given part are made (0777 less the umask)
// through the same open folders, each synced into its parent.
struct DerivedName {
  std::size_t given = 0;
  bool make_folders = false;
  bool follow_folders = false;
};

// The last steps of a new file's replace, left to a program that saves many
// files and makes them durable together rather than one sync at a time.
// After the output's Commit its bytes are written and its attributes set,
// but nothing is synced and the name still holds what it held: the caller
// makes the bytes durable (MakeDurable, or SyncFileSystem on Folder() for
// all of a file system's files at once), then calls Place. Destroying the
// output before Place removes the file, as a failed save does. The file it
// replaces stays open (when it could be read) until the output is destroyed:
// the last close of a replaced file frees its blocks, and on a disk mounted
// with discard waits for the disk to let them go, so a caller that destroys
// its placed outputs away from its renames (on another thread, once the
// folder is synced) keeps that wait out of the renames and the folder's lock.
// Each staged output holds up to three descriptors until Place (its file,
// its folder, the replaced file), two after.
class StagedOutput {
 public:
  virtual ~StagedOutput() = default;

  // Syncs the file's bytes; throws FileError ("write").
  virtual void MakeDurable() = 0;
  // The open folder that is to hold the file (not readable; see SyncFolder).
  virtual int Folder() const noexcept = 0;
  // Closes the file and renames it over its name, once its bytes are
  // durable; throws FileError ("close", "replace"). The hooks hear Disarm.
  virtual void Place() = 0;
};

// The modes of a FileSink (and of CreateOutputFile) for a program that
// saves many files: given as the sink's hooks, it passes every hook call on
// to `next` and has the output follow the rules of `derived` for its name
// and, with `stage`, the Commit of a new file that is renamed into place
// staged: that output is then kept here, its bytes written but not synced
// and its name not yet replaced, for the program to finish (StagedOutput).
// An output of another kind (a device, a file written in place; every
// output on Windows) commits as usual, with its own sync. The mode outlives
// the sink, as any hooks do, and `next` outlives the mode.
class OutputMode final : public FileSinkHooks {
 public:
  OutputMode(FileSinkHooks* next, const DerivedName& derived, bool stage) noexcept
      : next_(next), derived_(derived), stage_(stage) {}
  OutputMode(const OutputMode&) = delete;
  OutputMode& operator=(const OutputMode&) = delete;
  ~OutputMode() override { output_.reset(); }  // removes a file not placed, while `next` still hears it

  void EnterCreate() noexcept override {
    if (next_ != nullptr) next_->EnterCreate();
  }
  void LeaveCreate() noexcept override {
    if (next_ != nullptr) next_->LeaveCreate();
  }
  void ArmRemove(int folder, const char* name) noexcept override {
    if (next_ != nullptr) next_->ArmRemove(folder, name);
  }
  void ArmTruncate(int descriptor) noexcept override {
    if (next_ != nullptr) next_->ArmTruncate(descriptor);
  }
  void Disarm() noexcept override {
    if (next_ != nullptr) next_->Disarm();
  }
  void Opened(std::intptr_t handle) noexcept override {
    if (next_ != nullptr) next_->Opened(handle);
  }

  const DerivedName& derived() const noexcept { return derived_; }
  bool stage() const noexcept { return stage_; }
  // After the sink's Commit succeeded: the staged output, valid while this
  // mode lives; null when the output committed whole.
  StagedOutput* staged() const noexcept { return staged_; }

  // The library's side: takes the output being staged, whose StagedOutput
  // is `staged`; returns it, for the sink to write through.
  WriteSink& Keep(std::unique_ptr<WriteSink> output, StagedOutput* staged) noexcept {
    output_ = std::move(output);
    staged_ = staged;
    return *output_;
  }

 private:
  FileSinkHooks* next_;
  DerivedName derived_;
  bool stage_;
  StagedOutput* staged_ = nullptr;  // in `output_`
  std::unique_ptr<WriteSink> output_;
};

// Makes durable all that has been written to the file system that holds
// `folder` (a folder of StagedOutput::Folder); returns 0 or the system's
// error code (also where the system has no such call).
int SyncFileSystem(int folder) noexcept;

// Makes the entries of `folder` (as above) durable, the renames in it
// included; returns 0 or the system's error code.
int SyncFolder(int folder) noexcept;

// Makes the folder `name` and the folders missing above it, as given (links
// followed), each synced into its parent; returns 0 (also when it exists) or
// the system's error code (ENOTDIR when it is no folder).
int MakeFolders(const std::string& name);

// Removes, from the folder that holds (or is to hold) the output `name`
// (found by the rules of `derived`, no folder made), the
// temporary files of saves that a killed process left: regular files named
// as the saves name theirs (".atloconv-" and eight letters or digits), of
// this user, last changed before `before` (nanoseconds since 1970), that no
// process holds: every save holds a lock on its temporary file from its
// create to its rename or removal, which ends with the process however it
// ends. Returns how many it removed (0 also when the folder cannot be
// found or read).
std::size_t RemoveLeftoverTemporaries(const std::string& name, const DerivedName& derived, std::int64_t before);

// The file system and the folder itself, as two numbers each, so that a
// caller syncs each once; false when they cannot be told.
bool FolderIdentity(int folder, std::uint64_t& file_system, std::uint64_t& node) noexcept;

// The operating system's text for error code `code` (errno on POSIX, the
// GetLastError value on Windows), without a trailing line end.
std::string SystemErrorText(int code);

// Throws the library's file failure of `op` on `name` for the system's error
// `code`, with its parts (the error number among them).
[[noreturn]] void ThrowSystemFileError(const char* op, const std::string& name, int code);

// The error code of a read or write of a file that is not open.
#ifdef _WIN32
inline constexpr int kNotOpen = 6;  // ERROR_INVALID_HANDLE
#else
inline constexpr int kNotOpen = EBADF;
#endif

}  // namespace atlo::os
