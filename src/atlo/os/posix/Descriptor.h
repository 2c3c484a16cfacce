// An owned POSIX descriptor, and the opens the file layer retries on EINTR.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace atlo::os {

// Owns a descriptor; closing it reports the error to the caller.
class Descriptor {
 public:
  Descriptor() noexcept = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~Descriptor() { Close(); }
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
  int fd_ = -1;
};

// openat() with O_CLOEXEC, retried on EINTR; the descriptor, or -1 with errno
// set.
inline int OpenAt(int folder, const char* name, int flags, mode_t mode = 0) noexcept {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace atlo::os
