// POSIX files: unbuffered descriptors under the streams' own buffers.
#include "../Files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "../FileError.h"

namespace platform {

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
    if (const int err = fd_.Close(); err != 0) ThrowFileError("read", name_, err);
  }

 private:
  std::string name_;
  Descriptor fd_;
};

// Writes all of `size` bytes to `fd`, or returns the errno of the failure.
int WriteAll(int fd, const std::uint8_t* data, std::size_t size) noexcept {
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

// An existing device or FIFO, written in place.
class DirectOutput : public WriteSink {
 public:
  DirectOutput(std::string name, Descriptor fd) : name_(std::move(name)), fd_(std::move(fd)) {}

  void Write(const std::uint8_t* data, std::size_t size) override {
    if (const int err = WriteAll(fd_.get(), data, size); err != 0) ThrowFileError("write", name_, err);
  }
  void Commit() override {
    if (const int err = fd_.Close(); err != 0) ThrowFileError("close", name_, err);
  }

 private:
  std::string name_;
  Descriptor fd_;
};

// A new temporary file that Commit renames over the target.
class ReplacingOutput : public WriteSink {
 public:
  ReplacingOutput(std::string name, std::string target, std::string temp, Descriptor fd, mode_t mode)
      : name_(std::move(name)), target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)), mode_(mode) {}

  ~ReplacingOutput() override {
    if (!committed_) {
      fd_.Close();
      ::unlink(temp_.c_str());
    }
  }

  void Write(const std::uint8_t* data, std::size_t size) override {
    if (const int err = WriteAll(fd_.get(), data, size); err != 0) ThrowFileError("write", name_, err);
  }

  void Commit() override {
    // The data must be on the disk before the rename makes it the only copy.
    if (::fchmod(fd_.get(), mode_) != 0) ThrowFileError("close", name_, errno);
    if (::fsync(fd_.get()) != 0 && errno != EINVAL) ThrowFileError("write", name_, errno);
    if (const int err = fd_.Close(); err != 0) ThrowFileError("close", name_, err);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) ThrowFileError("replace", name_, errno);
    committed_ = true;
  }

 private:
  std::string name_;    // as the caller gave it, for messages
  std::string target_;  // the file that is replaced, links followed
  std::string temp_;
  Descriptor fd_;
  mode_t mode_;
  bool committed_ = false;
};

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Follows symbolic links from `path` to the name of the file they lead to,
// which need not exist. Returns false with errno set when the chain is broken
// in a way that creating the file would also fail on (a loop, say).
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<std::size_t>(n));
    if (!link.empty() && link.front() != '/') link = DirectoryOf(path) + "/" + link;
    path = std::move(link);
  }
  errno = ELOOP;
  return false;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

std::unique_ptr<ReadSource> OpenInputFile(const std::string& name) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowFileError("open", name, errno);
  return std::make_unique<InputFile>(name, Descriptor(fd));
}

std::unique_ptr<WriteSink> CreateOutputFile(const std::string& name) {
  std::string target = name;
  if (!FollowLinks(target)) ThrowFileError("create", name, errno);

  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) ThrowFileError("create", name, EISDIR);
    int fd;
    do {
      fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowFileError("create", name, errno);
    return std::make_unique<DirectOutput>(name, Descriptor(fd));
  }

  // A file this user may not write stays protected, as with a plain create.
  if (exists && ::access(target.c_str(), W_OK) != 0) ThrowFileError("create", name, errno);
  const mode_t mode = exists ? static_cast<mode_t>(st.st_mode & 07777) : NewFileMode();
  std::string temp = DirectoryOf(target) + "/.atloconv-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) ThrowFileError("create", name, errno);
  Descriptor guard(fd);
  try {
    return std::make_unique<ReplacingOutput>(name, target, temp, std::move(guard), mode);
  } catch (...) {
    guard.Close();
    ::unlink(temp.c_str());
    throw;
  }
}

}  // namespace platform
