// POSIX files: unbuffered descriptors under the streams' own buffers.
#include "platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/FileError.h"
#include "platform/PendingOutputs.h"

namespace atlo::platform {

namespace {

// Owns a descriptor; closing it reports the error to the caller.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  // Closes the descriptor; returns 0 or the errno of the failure.
  int Close() noexcept {
    const int fd = fd_;
    if (fd < 0) return 0;
    fd_ = -1;
    // Linux and the BSDs release the descriptor even when close fails with
    // EINTR, so retrying could close an unrelated descriptor.
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// open() retried on EINTR; returns the descriptor or -1 with errno set.
int OpenRetrying(const char* path, int flags, mode_t mode = 0) noexcept {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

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

// Writes all of `size` bytes to `fd`, or returns the errno of the failure.
int WriteBytes(int fd, const std::uint8_t* data, std::size_t size) noexcept {
  while (size != 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// fsync, where the file supports it (a pipe or a terminal does not).
int Sync(int fd) noexcept {
  if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

// A device, FIFO, pipe or socket, written as it is.
class DirectOutput : public WriteSink {
 public:
  DirectOutput(std::string name, Descriptor fd) : name_(std::move(name)), fd_(std::move(fd)) {}

  void Write(const std::uint8_t* data, std::size_t size) override {
    if (const int err = WriteBytes(fd_.get(), data, size); err != 0) ThrowFileError("write", name_, err);
  }
  void Commit() override {
    if (const int err = fd_.Close(); err != 0) ThrowFileError("close", name_, err);
  }
  void Abandon() noexcept override { fd_.Close(); }

 private:
  std::string name_;
  Descriptor fd_;
};

// An existing file written through its own descriptor, because its folder
// lets this user neither create the temporary file nor rename over the file.
// A save that does not commit leaves it empty, so that no broken BMP passes
// for a picture.
class InPlaceOutput : public WriteSink {
 public:
  InPlaceOutput(std::string name, Descriptor fd) : name_(std::move(name)), fd_(std::move(fd)) {
    pending_.ArmTruncate(fd_.get());
  }
  ~InPlaceOutput() override { InPlaceOutput::Abandon(); }
  void Abandon() noexcept override {
    if (fd_.get() >= 0) {
      [[maybe_unused]] const int ignored = ::ftruncate(fd_.get(), 0);
    }
    fd_.Close();
    pending_.Disarm();
  }

  void Write(const std::uint8_t* data, std::size_t size) override {
    if (const int err = WriteBytes(fd_.get(), data, size); err != 0) ThrowFileError("write", name_, err);
  }
  void Commit() override {
    if (const int err = Sync(fd_.get()); err != 0) ThrowFileError("write", name_, err);
    pending_.Disarm();
    if (const int err = fd_.Close(); err != 0) ThrowFileError("close", name_, err);
  }

 private:
  std::string name_;
  Descriptor fd_;
  PendingOutput pending_;
};

// What a replaced file keeps: its owner, group and mode.
struct Keep {
  bool replacing = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};

// A new temporary file in the target's folder that Commit renames over the
// target. Until then an interruption removes it (see PendingOutputs.h).
class ReplacingOutput : public WriteSink {
 public:
  ReplacingOutput(std::string name, std::string target, std::string temp, Descriptor fd, Keep keep)
      : name_(std::move(name)), target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)), keep_(keep) {
    // Armed before the first write; the creator holds the interruption
    // signals blocked meanwhile.
    pending_.ArmRemove(temp_.c_str());
  }

  ~ReplacingOutput() override { ReplacingOutput::Abandon(); }
  void Abandon() noexcept override {
    if (!committed_ && !abandoned_) {
      abandoned_ = true;
      fd_.Close();
      ::unlink(temp_.c_str());
      pending_.Disarm();
    }
  }

  void Write(const std::uint8_t* data, std::size_t size) override {
    if (const int err = WriteBytes(fd_.get(), data, size); err != 0) ThrowFileError("write", name_, err);
  }

  void Commit() override {
    if (keep_.replacing) {
      // Where the system lets this user give the file away, the owner and
      // group stay; a refusal is no failure, as with a plain copy. The mode
      // comes after, since a change of owner clears the set-id bits.
      [[maybe_unused]] const int ignored = ::fchown(fd_.get(), keep_.owner, keep_.group);
      if (::fchmod(fd_.get(), keep_.mode) != 0) ThrowFileError("replace", name_, errno);
    }
    // The data must be on the disk before the rename makes it the only copy.
    if (const int err = Sync(fd_.get()); err != 0) ThrowFileError("write", name_, err);
    if (const int err = fd_.Close(); err != 0) ThrowFileError("close", name_, err);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) ThrowFileError("replace", name_, errno);
    committed_ = true;
    pending_.Disarm();
  }

 private:
  std::string name_;    // as the caller gave it, for messages
  std::string target_;  // the file that is replaced, links followed
  std::string temp_;
  Descriptor fd_;
  Keep keep_;
  PendingOutput pending_;
  bool committed_ = false;
  bool abandoned_ = false;
};

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rule of Linux's protected symlinks, applied whatever the system's
// setting: a link in a sticky, world-writable folder is followed only when it
// belongs to the user or to the folder's owner, so nobody can plant a link in
// /tmp that makes another user's save overwrite a file of theirs.
bool MayFollow(const std::string& link, const struct stat& link_stat) {
  struct stat folder {};
  if (::stat(DirectoryOf(link).c_str(), &folder) != 0) return true;
  if ((folder.st_mode & S_ISVTX) == 0 || (folder.st_mode & S_IWOTH) == 0) return true;
  return link_stat.st_uid == ::geteuid() || link_stat.st_uid == folder.st_uid;
}

// Reads the link `path`; returns 0 or the errno of the failure.
int ReadLink(const std::string& path, std::string& link) {
  for (std::size_t size = 256;; size *= 2) {
    link.resize(size);
    const ssize_t n = ::readlink(path.c_str(), link.data(), size);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < size) {
      link.resize(static_cast<std::size_t>(n));
      return 0;
    }
    if (size >= (std::size_t{1} << 20)) return ENAMETOOLONG;
  }
}

// True when the link `path` stands for a file this or another process holds
// open (/proc/self/fd/1, which /dev/stdout leads to): its text is no path to
// replace (a pipe's, a deleted file's, a file outside this mount namespace),
// and the file it stands for is the open one, which is then written as it is
// (in place), not replaced by another.
bool IsOpenFileLink(const std::string& path) {
#ifdef __linux__
  struct statfs folder {};
  return ::statfs(DirectoryOf(path).c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC;
#else
  (void)path;
  return false;
#endif
}

// Follows the symbolic links of the last component of `path` to the name of
// the file they lead to, which need not exist. Returns 0, or the errno that
// a create through `path` fails with (a loop, a link that may not be
// followed).
int FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || IsOpenFileLink(path)) return 0;
    if (!MayFollow(path, st)) return EACCES;
    std::string link;
    if (const int err = ReadLink(path, link); err != 0) return err;
    if (!link.empty() && link.front() != '/') link.insert(0, DirectoryOf(path) + '/');
    path = std::move(link);
  }
  return ELOOP;
}

bool CanAccess(const std::string& path, int how) { return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0; }

// True when this user may create and rename entries in `folder` (stat
// `folder_stat`) but the sticky bit keeps them from renaming over `file`.
bool StickyKeepsOut(const struct stat& folder_stat, const struct stat& file) {
  if ((folder_stat.st_mode & S_ISVTX) == 0) return false;
  const uid_t me = ::geteuid();
  return me != 0 && file.st_uid != me && folder_stat.st_uid != me;
}

// A temporary name in `folder` that nothing can predict the whole of; the
// exclusive create makes it safe whatever another user has put there.
std::string TemporaryName(const std::string& folder) {
  static std::atomic<std::uint64_t> counter{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name = folder + "/.atloconv-";
  for (int i = 0; i < 8; ++i) {
    name += kDigits[x % 62];
    x /= 62;
  }
  return name;
}

// Blocks the interruption signals for its lifetime, so that a temporary file
// never exists unarmed.
class InterruptionsBlocked {
 public:
  InterruptionsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  InterruptionsBlocked(const InterruptionsBlocked&) = delete;
  InterruptionsBlocked& operator=(const InterruptionsBlocked&) = delete;
  ~InterruptionsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// Tells the hooks, if any, where the output's bytes go.
void Announce(FileSinkHooks* hooks, const Descriptor& fd) noexcept {
  if (hooks != nullptr) hooks->Opened(fd.get());
}

std::unique_ptr<WriteSink> OpenInPlace(const std::string& name, const std::string& target, FileSinkHooks* hooks) {
  Descriptor fd(OpenRetrying(target.c_str(), O_WRONLY | O_NOCTTY));
  if (fd.get() < 0) ThrowFileError("create", name, errno);
  if (::ftruncate(fd.get(), 0) != 0) ThrowFileError("create", name, errno);
  Announce(hooks, fd);
  return std::make_unique<InPlaceOutput>(name, std::move(fd));
}

}  // namespace

std::unique_ptr<ReadSource> OpenInputFile(const std::string& name) {
  const int fd = OpenRetrying(name.c_str(), O_RDONLY | O_NOCTTY);
  if (fd < 0) ThrowFileError("open", name, errno);
  return std::make_unique<InputFile>(name, Descriptor(fd));
}

std::unique_ptr<WriteSink> CreateOutputFile(const std::string& name, FileSinkHooks* hooks) {
  if (name.empty()) ThrowFileError("create", name, ENOENT);
  std::string target = name;
  if (const int err = FollowLinks(target); err != 0) ThrowFileError("create", name, err);

  // What the name leads to decides, as it would for a plain open.
  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) ThrowFileError("create", name, errno);
  if (exists && S_ISDIR(st.st_mode)) ThrowFileError("create", name, EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    Descriptor fd(OpenRetrying(name.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY));
    if (fd.get() < 0) ThrowFileError("create", name, errno);
    Announce(hooks, fd);
    return std::make_unique<DirectOutput>(name, std::move(fd));
  }
  if (exists && IsOpenFileLink(target)) return OpenInPlace(name, target, hooks);

  // Every check the final name needs is made before the first byte.
  const std::string folder = DirectoryOf(target);
  const std::string leaf = LeafOf(target);
  if (leaf.empty()) ThrowFileError("create", name, EISDIR);
  struct stat folder_stat {};
  if (::stat(folder.c_str(), &folder_stat) != 0) ThrowFileError("create", name, errno);
  if (!S_ISDIR(folder_stat.st_mode)) ThrowFileError("create", name, ENOTDIR);
  if (!exists) {
    errno = 0;
    const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (name_max > 0 && leaf.size() > static_cast<std::size_t>(name_max)) {
      ThrowFileError("create", name, ENAMETOOLONG);
    }
  }

  Keep keep;
  if (exists) {
    // A file this user may not write stays protected, as with a plain create.
    if (!CanAccess(target, W_OK)) ThrowFileError("create", name, errno);
    if (!CanAccess(folder, W_OK | X_OK) || StickyKeepsOut(folder_stat, st)) return OpenInPlace(name, target, hooks);
    keep = Keep{true, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
  }

  // A new file gets 0666 less the umask from the system itself; a replaced
  // one gets its old mode at Commit.
  const mode_t create_mode = exists ? S_IRUSR | S_IWUSR : 0666;
  const InterruptionsBlocked blocked;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = TemporaryName(folder);
    Descriptor fd(OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, create_mode));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      // Some refusals show only now (an access-control list, say): a file
      // that may be written is then written in place.
      if (exists && (errno == EACCES || errno == EPERM || errno == EROFS) && CanAccess(target, W_OK)) {
        return OpenInPlace(name, target, hooks);
      }
      ThrowFileError("create", name, errno);
    }
    Announce(hooks, fd);
    std::unique_ptr<ReplacingOutput> output;
    try {
      output = std::make_unique<ReplacingOutput>(name, target, temp, std::move(fd), keep);
    } catch (...) {
      ::unlink(temp.c_str());  // `fd` still owns the descriptor and closes it
      throw;
    }
    return output;
  }
  ThrowFileError("create", name, EEXIST);
}

}  // namespace atlo::platform
