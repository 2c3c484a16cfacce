#include "os/posix/Outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/SystemError.h"
#include "os/posix/Attributes.h"
#include "os/posix/OutputCalls.h"

namespace atlo::os {

namespace {

// How much is written before the kernel is asked to write it out: large
// enough that each request finds whole runs of blocks, small enough that
// the disk is busy while the rest is rendered.
constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} << 20;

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

int SystemSync(int fd) { return ::fsync(fd); }

void SystemWriteBack(int fd, off_t from, off_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
  // Only a request: a file system without it still gets the final fsync.
  (void)::sync_file_range(fd, from, size, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)from, (void)size;
#endif
}

int SystemRename(int folder, const char* from, const char* to) { return ::renameat(folder, from, folder, to); }

}  // namespace

OutputCalls g_output_calls{SystemSync, SystemWriteBack, SystemRename};

void DescriptorOutput::Write(const std::uint8_t* data, std::size_t size) {
  if (const int err = WriteBytes(fd_.get(), data, size); err != 0) ThrowFileError("write", name_, err);
  written_ += size;
  if (write_back_ && written_ - submitted_ >= kWriteBackStep) {
    g_output_calls.write_back(fd_.get(), static_cast<off_t>(submitted_), static_cast<off_t>(written_ - submitted_));
    submitted_ = written_;
  }
}

void DescriptorOutput::Sync() {
  // A pipe or a terminal cannot be synced, nor a file on a read-only mount.
  if (g_output_calls.sync(fd_.get()) == 0 || errno == EINVAL || errno == EROFS) return;
  ThrowFileError("write", name_, errno);
}

DirectOutput::DirectOutput(std::string name, Descriptor fd, FileSinkHooks* hooks) noexcept
    : DescriptorOutput(std::move(name), std::move(fd), false) {
  if (hooks != nullptr) hooks->Opened(fd_.get());
}

void DirectOutput::Commit() {
  if (const int err = fd_.Close(); err != 0) ThrowFileError("close", name_, err);
}

InPlaceOutput::InPlaceOutput(std::string name, Descriptor fd, FileSinkHooks* hooks) noexcept
    : DescriptorOutput(std::move(name), std::move(fd), true), hooks_(hooks) {
  if (hooks_ != nullptr) {
    hooks_->Opened(fd_.get());
    hooks_->ArmTruncate(fd_.get());
  }
}

void InPlaceOutput::Abandon() noexcept {
  if (fd_.get() < 0) return;
  [[maybe_unused]] const int ignored = ::ftruncate(fd_.get(), 0);
  if (hooks_ != nullptr) hooks_->Disarm();
  fd_.Close();  // and with it the lock
}

void InPlaceOutput::Commit() {
  Sync();
  if (hooks_ != nullptr) hooks_->Disarm();
  if (const int err = fd_.Close(); err != 0) ThrowFileError("close", name_, err);
}

ReplacingOutput::ReplacingOutput(std::string name, Descriptor folder, std::string leaf, std::string temp, Descriptor fd,
                                 Keep keep, FileSinkHooks* hooks) noexcept
    : DescriptorOutput(std::move(name), std::move(fd), true),
      folder_(std::move(folder)),
      leaf_(std::move(leaf)),
      temp_(std::move(temp)),
      keep_(std::move(keep)),
      hooks_(hooks) {
  if (hooks_ != nullptr) hooks_->Opened(fd_.get());
}

void ReplacingOutput::Abandon() noexcept {
  if (done_) return;
  done_ = true;
  // A folder that refuses the removal (one made read-only during the save,
  // say) keeps the temporary file, but empty.
  if (::unlinkat(folder_.get(), temp_.c_str(), 0) != 0 && fd_.get() >= 0) {
    [[maybe_unused]] const int ignored = ::ftruncate(fd_.get(), 0);
  }
  fd_.Close();
  if (hooks_ != nullptr) hooks_->Disarm();
}

void ReplacingOutput::Commit() {
  if (keep_.replacing) {
    // Where the system lets this user give the file away, the owner and
    // group stay; a refusal is no failure, as with a plain copy. The mode
    // comes after, since a change of owner clears the set-id bits, and the
    // attributes last, since an access-control list sets the mode's group
    // bits as it had them.
    [[maybe_unused]] const int ignored = ::fchown(fd_.get(), keep_.owner, keep_.group);
    if (::fchmod(fd_.get(), keep_.mode) != 0) ThrowFileError("replace", name_, errno);
    CopyAttributes(keep_.old.get(), fd_.get());
    keep_.old.Close();
  }
  if (staged_) return;  // the caller makes the bytes durable, then calls Place
  // The data must be on the disk before the rename makes it the only copy.
  Sync();
  Place();
}

void ReplacingOutput::Place() {
  // Held past the close, so that the file can still be emptied should the
  // folder refuse both the rename and the removal.
  Descriptor spare(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
  if (const int err = fd_.Close(); err != 0) {
    fd_ = std::move(spare);
    ThrowFileError("close", name_, err);
  }
  if (g_output_calls.rename(folder_.get(), temp_.c_str(), leaf_.c_str()) != 0) {
    const int err = errno;
    fd_ = std::move(spare);
    ThrowFileError("replace", name_, err);
  }
  done_ = true;
  if (hooks_ != nullptr) hooks_->Disarm();
}

}  // namespace atlo::os
