/*
 * Opens a batch input through one descriptor, checks that descriptor and then serves the rewinds
 * and reads from it. The length and modification time come from the same fstat as the check, so
 * Length and modified answer with what the file had when it was opened. ModifiedOf and
 * LookAtOutput go by name instead, and SetModified stamps a file through its open descriptor.
 */
#include "batch/os/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/StagedOutput.h"

namespace atloconv::batch::os {

namespace {

FileTime TimeOf(const struct stat& st) { return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }

Failure OpenFailure(int code, const char* reason = nullptr) {
  Failure failure;
  failure.id = atlo::IDS_ERR_FILE;
  failure.operation = "open";
  failure.system_error = code;
  failure.reason = reason != nullptr ? std::string(reason) : atlo::os::SystemErrorText(code);
  return failure;
}

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& name, const FileIdentity& expected, bool follow,
                                           Failure& failure) {
  // Non-blocking, so that a FIFO put at the name is refused, not waited on.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failure = OpenFailure(errno);
    return nullptr;
  }
  struct stat st {};
  const char* refused = nullptr;
  // Looks through the descriptor, not the name, so that the file checked is the file read even
  // when another is put at the name in between.
  const bool looked = ::fstat(fd, &st) == 0;
  if (looked && !S_ISREG(st.st_mode)) {
    refused = kNotRegular;
  } else if (looked && expected.known &&
             (expected.device != static_cast<std::uint64_t>(st.st_dev) ||
              expected.node != static_cast<std::uint64_t>(st.st_ino))) {
    refused = kChanged;
  }
  // Read as any file from here on: a regular file never waits anyway.
  const int flags_now = looked && refused == nullptr ? ::fcntl(fd, F_GETFL) : -1;
  // After a refusal the code is 0 and the reason text alone tells why. When fstat failed,
  // flags_now is -1 without a call to fcntl, so errno here is still fstat's.
  const int code =
      refused != nullptr || (flags_now != -1 && ::fcntl(fd, F_SETFL, flags_now & ~O_NONBLOCK) == 0) ? 0 : errno;
  if (refused != nullptr || code != 0) {
    (void)::close(fd);
    failure = OpenFailure(code, refused);
    return nullptr;
  }
  return std::unique_ptr<InputFile>(
      new InputFile(name, fd, st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0, TimeOf(st)));
}

InputFile::~InputFile() { (void)::close(static_cast<int>(handle_)); }

void InputFile::Open() {
  if (::lseek(static_cast<int>(handle_), 0, SEEK_SET) != 0) atlo::os::ThrowSystemFileError("read", name_, errno);
}

std::size_t InputFile::ReadSome(std::uint8_t* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), data, size);
    // 0 is the end of the file, and fewer bytes than asked for is no error; a read that a signal
    // interrupted is tried again.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) atlo::os::ThrowSystemFileError("read", name_, errno);
  }
}

std::uint64_t InputFile::Length() { return length_; }

bool ModifiedOf(const std::string& name, FileTime& modified) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return false;
  modified = TimeOf(st);
  return true;
}

bool LookAtOutput(const std::string& name, std::uint64_t& size, FileTime& modified) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  modified = TimeOf(st);
  return true;
}

bool SetModified(std::intptr_t handle, const FileTime& modified) noexcept {
  const int fd = static_cast<int>(handle);
  struct stat st {};
  // A pipe or a terminal keeps its time and counts as done.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
  struct timespec times[2] = {};
  // times[0] is the access time, which stays as it is; left at zero it would be set to the start
  // of 1970.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(modified.seconds);
  times[1].tv_nsec = static_cast<long>(modified.nanoseconds);
  return ::futimens(fd, times) == 0;
}

}  // namespace atloconv::batch::os
