// POSIX files: unbuffered descriptors under the streams' own buffers. An
// output is found once, through open folders (OutputFolder.h); every step
// after that acts on what was found, never on the name again.
#include "os/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "os/SystemError.h"
#include "os/posix/Descriptor.h"
#include "os/posix/FileFlags.h"
#include "os/posix/LookSeam.h"
#include "os/posix/OutputFolder.h"
#include "os/posix/Outputs.h"

namespace atlo::os {

namespace {

class InputFile : public ReadSource {
 public:
  InputFile(std::string name, Descriptor fd) : name_(std::move(name)), fd_(std::move(fd)) {}

  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), data, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) ThrowFileError("read", name_, errno);
    }
  }

  std::uint64_t Length() override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) ThrowFileError("read", name_, errno);
    if (!S_ISREG(st.st_mode) || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
  }

  void Close() override {
    if (const int err = fd_.Close(); err != 0) ThrowFileError("close", name_, err);
  }

 private:
  std::string name_;
  Descriptor fd_;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens `place` as it was found, without following a link (but for a link
// of /proc, which stands for the file found): false (and no descriptor) when
// what is there now is not what was found, so that the caller decides again.
bool OpenFound(const OutputPlace& place, int flags, Descriptor& fd) {
  flags |= O_NOCTTY | (place.open_file_link ? 0 : O_NOFOLLOW);
  BetweenLookAndOpen(LookGap::kFound, place.folder.get(), place.leaf.c_str());
  fd = Descriptor(OpenAt(place.folder.get(), place.leaf.c_str(), flags));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && SameFile(st, place.st)) return true;
  fd.Close();
  errno = EAGAIN;
  return false;
}

// True when the effective user may do `how` to `leaf` in `folder`.
bool CanAccess(int folder, const char* leaf, int how) {
  return ::faccessat(folder, leaf, how, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

// True when this user may create and rename entries in the folder (stat
// `folder_stat`) but the sticky bit keeps them from renaming over `file`.
bool StickyKeepsOut(const struct stat& folder_stat, const struct stat& file) {
  if ((folder_stat.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = ::geteuid();
  return me != 0 && file.st_uid != me && folder_stat.st_uid != me;
}

// The rule Linux's protected_regular and protected_fifos apply to a create
// that meets an existing file, at their strictest and whatever the system's
// settings: in a sticky folder that others or the group may write, a file or
// FIFO that belongs neither to this user (root too) nor to the folder's owner
// is neither opened nor replaced, since whoever put it there could read what
// is written into it, feed it to this user, or (a replace keeps the owner)
// own the new file. True when `place` is such a file.
bool PlantedForUs(const OutputPlace& place) {
  if (place.open_file_link || !(S_ISREG(place.st.st_mode) || S_ISFIFO(place.st.st_mode))) return false;
  struct stat folder {};
  if (::fstat(place.folder.get(), &folder) != 0) return true;
  if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & (S_IWOTH | S_IWGRP)) == 0) return false;
  return place.st.st_uid != ::geteuid() && place.st.st_uid != folder.st_uid;
}

// True when the found file is a mount point of its own (a file bind-mounted
// over another), which no rename can replace.
bool IsMountPoint(const OutputPlace& place, const struct stat& folder_stat) {
#if defined(STATX_ATTR_MOUNT_ROOT)
  struct statx sx {};
  if (::statx(place.folder.get(), place.leaf.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#endif
  return place.st.st_dev != folder_stat.st_dev;
}

// The found file written in place, once this run holds its lock (writers of
// one file in place take turns); null when it is no longer what was found.
std::unique_ptr<WriteSink> OpenInPlace(const std::string& name, const OutputPlace& place, FileSinkHooks* hooks) {
  Descriptor fd;
  // Opened without waiting, so that a FIFO swapped in meanwhile cannot hold
  // the save for a reader; the file found is a regular one, which then
  // writes as it would have.
  if (!OpenFound(place, O_WRONLY | O_NONBLOCK, fd)) {
    if (errno == ELOOP || errno == EAGAIN || errno == ENXIO) return nullptr;
    ThrowFileError("create", name, errno);
  }
  if (::fcntl(fd.get(), F_SETFL, O_WRONLY) != 0) ThrowFileError("create", name, errno);
  // A file system without locks is written unlocked, as any editor would.
  while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  // Made before the file is emptied, so that a refusal for memory leaves it
  // as it was.
  const int file = fd.get();
  auto output = std::make_unique<InPlaceOutput>(name, std::move(fd), hooks);
  if (::ftruncate(file, 0) != 0) ThrowFileError("create", name, errno);
  return output;
}

// A new file in a folder that will never let go of it (an append-only
// folder, which refuses every rename and removal): created under its own
// name and written as a file in place, so that a save that fails leaves it
// empty. Null when the name has been taken meanwhile.
std::unique_ptr<WriteSink> OpenNewInPlace(const std::string& name, const OutputPlace& place, FileSinkHooks* hooks) {
  Descriptor fd(
      OpenAt(place.folder.get(), place.leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, 0666));
  if (fd.get() < 0) {
    if (errno == EEXIST) return nullptr;
    ThrowFileError("create", name, errno);
  }
  while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  return std::make_unique<InPlaceOutput>(name, std::move(fd), hooks);
}

// A new temporary file beside the found one, to be renamed over it.
std::unique_ptr<WriteSink> OpenReplacing(const std::string& name, OutputPlace& place, Keep keep, FileSinkHooks* hooks) {
  // A new file gets 0666 less the umask from the system itself; a replaced
  // one gets its old mode at Commit.
  const mode_t create_mode = place.exists ? S_IRUSR | S_IWUSR : 0666;
  int err = 0;
  if (auto output = ReplacingOutput::Create(name, place, std::move(keep), create_mode, hooks, err)) return output;
  // Some refusals show only now (an access-control list, say): a file that
  // may be written is then written in place.
  if (place.exists && (err == EACCES || err == EPERM || err == EROFS) &&
      CanAccess(place.folder.get(), place.leaf.c_str(), W_OK)) {
    return OpenInPlace(name, place, hooks);
  }
  ThrowFileError("create", name, err);
}

// A device or FIFO found at `place`: written as it is (never truncated, in
// case it has become a file meanwhile); null when it changed meanwhile.
std::unique_ptr<WriteSink> OpenDirect(const std::string& name, const OutputPlace& place, FileSinkHooks* hooks) {
  Descriptor fd;
  if (!OpenFound(place, O_WRONLY, fd)) {
    if (errno == ELOOP || errno == EAGAIN) return nullptr;
    ThrowFileError("create", name, errno);
  }
  return std::make_unique<DirectOutput>(name, std::move(fd), hooks);
}

// A new name in `place`'s folder: checked for its length, then created to be
// renamed into place, or directly in a folder that keeps its names.
std::unique_ptr<WriteSink> OpenNew(const std::string& name, OutputPlace& place, bool folder_keeps_names,
                                   FileSinkHooks* hooks) {
  errno = 0;
  const long name_max = ::fpathconf(place.folder.get(), _PC_NAME_MAX);
  if (name_max > 0 && place.leaf.size() > static_cast<std::size_t>(name_max)) {
    ThrowFileError("create", name, ENAMETOOLONG);
  }
  if (folder_keeps_names) return OpenNewInPlace(name, place, hooks);
  return OpenReplacing(name, place, Keep{}, hooks);
}

// The existing regular file at `place` in the folder of stat `folder_stat`:
// written in place where it cannot be replaced, else replaced keeping what
// it had; null when it changed meanwhile.
std::unique_ptr<WriteSink> OpenExisting(const std::string& name, OutputPlace& place, const struct stat& folder_stat,
                                        bool folder_keeps_names, FileSinkHooks* hooks) {
  const int folder = place.folder.get();
  const struct stat& st = place.st;
  // A file this user may not write stays protected, as with a plain create.
  if (!CanAccess(folder, place.leaf.c_str(), W_OK)) ThrowFileError("create", name, errno);
  if (folder_keeps_names || !CanAccess(folder, ".", W_OK | X_OK) || StickyKeepsOut(folder_stat, st) ||
      IsMountPoint(place, folder_stat)) {
    return OpenInPlace(name, place, hooks);
  }
  Keep keep;
  keep.replacing = true;
  keep.owner = st.st_uid;
  keep.group = st.st_gid;
  keep.mode = static_cast<mode_t>(st.st_mode & 07777);
  // Read for its attributes; one this user may not read keeps none.
  if (!OpenFound(place, O_RDONLY | O_NONBLOCK, keep.old) && (errno == EAGAIN || errno == ELOOP)) return nullptr;
  return OpenReplacing(name, place, std::move(keep), hooks);
}

// Decides how to write what `name` was found to be, before the first byte;
// null when it changed meanwhile and must be found again.
std::unique_ptr<WriteSink> OpenOutput(const std::string& name, OutputPlace& place, FileSinkHooks* hooks) {
  if (place.exists && S_ISDIR(place.st.st_mode)) ThrowFileError("create", name, EISDIR);
  if (place.exists && PlantedForUs(place)) ThrowFileError("create", name, EACCES);
  if (place.exists && !S_ISREG(place.st.st_mode)) return OpenDirect(name, place, hooks);

  // A file that may only grow, or not change at all, refuses a plain write
  // at once: so does the save, before a byte is written anywhere.
  if (place.exists &&
      (FileFlagsOf(place.folder.get(), place.leaf.c_str(), place.open_file_link) & (kAppendOnly | kImmutable)) != 0) {
    ThrowFileError("create", name, EPERM);
  }

  // An open file is written as it is: replacing it would leave whoever holds
  // it (the shell that redirected standard output, say) with the old one.
  if (place.open_file_link) return OpenInPlace(name, place, hooks);

  struct stat folder_stat {};
  if (::fstat(place.folder.get(), &folder_stat) != 0) ThrowFileError("create", name, errno);
  // A folder whose names can be neither renamed over nor removed (an
  // immutable folder also refuses new ones, as it does a plain create).
  const bool folder_keeps_names = (FileFlagsOf(place.folder.get(), "", false) & (kAppendOnly | kImmutable)) != 0;
  if (!place.exists) return OpenNew(name, place, folder_keeps_names, hooks);
  return OpenExisting(name, place, folder_stat, folder_keeps_names, hooks);
}

}  // namespace

std::unique_ptr<ReadSource> OpenInputFile(const std::string& name) {
  Descriptor fd(OpenAt(AT_FDCWD, name.c_str(), O_RDONLY | O_NOCTTY));
  if (fd.get() < 0) ThrowFileError("open", name, errno);
  return std::make_unique<InputFile>(name, std::move(fd));
}

namespace {

std::unique_ptr<WriteSink> CreateOutput(const std::string& name, const DerivedName* derived, FileSinkHooks* hooks) {
  // Another user who keeps changing the folder can make each look differ
  // from the one before; a few looks are enough for anyone else.
  for (int look = 0; look < 16; ++look) {
    OutputPlace place;
    const int err = derived != nullptr ? FindOutput(name, *derived, place) : FindOutput(name, place);
    if (err != 0) ThrowFileError("create", name, err);
    if (auto output = OpenOutput(name, place, hooks)) return output;
  }
  ThrowFileError("create", name, EAGAIN);
}

// What a sink holds of an output that its mode keeps: every call passed on.
class KeptOutput final : public WriteSink {
 public:
  explicit KeptOutput(WriteSink& output) noexcept : output_(output) {}
  void Write(const std::uint8_t* data, std::size_t size) override { output_.Write(data, size); }
  void Commit() override { output_.Commit(); }
  void Abandon() noexcept override { output_.Abandon(); }

 private:
  WriteSink& output_;
};

}  // namespace

std::unique_ptr<WriteSink> CreateOutputFile(const std::string& name, FileSinkHooks* hooks) {
  auto* const mode = dynamic_cast<OutputMode*>(hooks);
  std::unique_ptr<WriteSink> output = CreateOutput(name, mode != nullptr ? &mode->derived() : nullptr, hooks);
  auto* const replacing = mode != nullptr && mode->stage() ? dynamic_cast<ReplacingOutput*>(output.get()) : nullptr;
  if (replacing == nullptr) return output;
  replacing->Stage();
  auto kept = std::make_unique<KeptOutput>(*output);  // before the output moves, in case this throws
  mode->Keep(std::move(output), replacing);
  return kept;
}

}  // namespace atlo::os
