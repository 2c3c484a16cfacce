#include "os/posix/Outputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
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

// A temporary name that nothing can predict the whole of; the exclusive
// create makes it safe whatever another user has put in the folder. `name`
// is written in place, so that a retry allocates nothing.
void TemporaryName(std::string& name) {
  static std::atomic<std::uint64_t> counter{0};
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t x = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                    (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 29;
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  name = ".atloconv-";
  for (int i = 0; i < 8; ++i) {
    name += kDigits[x % 62];
    x /= 62;
  }
}

// Locks the new temporary file `name` (open as `fd`) in `folder` for as long
// as the save holds it, which is how a later run tells a file in use from
// one a killed run left (RemoveLeftoverTemporaries); false when a sweep took
// the file away between its create and the lock, and another name is
// needed. A file system without locks leaves it unlocked.
bool HoldTemporary(int folder, const std::string& name, int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;  // a sweep has it, and removes it
    if (errno != EINTR) return true;
  }
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_ino == named.st_ino && held.st_dev == named.st_dev;
}

// Brackets the creation of the temporary file for the hooks.
class CreateBracket {
 public:
  explicit CreateBracket(FileSinkHooks* hooks) noexcept : hooks_(hooks) {
    if (hooks_ != nullptr) hooks_->EnterCreate();
  }
  CreateBracket(const CreateBracket&) = delete;
  CreateBracket& operator=(const CreateBracket&) = delete;
  ~CreateBracket() {
    if (hooks_ != nullptr) hooks_->LeaveCreate();
  }

 private:
  FileSinkHooks* hooks_;
};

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

int SystemSyncFileSystem(int fd) {
#if defined(__linux__)
  return ::syncfs(fd);
#else
  (void)fd;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

OutputCalls g_output_calls{SystemSync, SystemWriteBack, SystemRename, SystemSyncFileSystem, SystemSync};

void DescriptorOutput::Write(const std::uint8_t* data, std::size_t size) {
  int err = 0;
  if (bracket_ != nullptr) {
    const CreateBracket bracket(bracket_);
    err = WriteBytes(fd_.get(), data, size);
  } else {
    err = WriteBytes(fd_.get(), data, size);
  }
  if (err != 0) ThrowFileError("write", name_, err);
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
  bracket_ = hooks;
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

ReplacingOutput::ReplacingOutput(Token, const std::string& name, OutputPlace&& place, Keep&& keep, FileSinkHooks* hooks)
    : DescriptorOutput(name, Descriptor(), true), place_(std::move(place)), keep_(std::move(keep)), hooks_(hooks) {}

std::unique_ptr<ReplacingOutput> ReplacingOutput::Create(const std::string& name, OutputPlace& place, Keep&& keep,
                                                         mode_t create_mode, FileSinkHooks* hooks, int& error) {
  auto output = std::make_unique<ReplacingOutput>(Token(), name, std::move(place), std::move(keep), hooks);
  error = output->CreateTemporary(create_mode);
  if (error == 0) return output;
  place = std::move(output->place_);
  return nullptr;
}

int ReplacingOutput::CreateTemporary(mode_t create_mode) {
  const int folder = place_.folder.get();
  std::string temp;
  {
    const CreateBracket bracket(hooks_);
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
      TemporaryName(temp);
      fd_ = Descriptor(OpenAt(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_NOFOLLOW, create_mode));
      err = fd_.get() < 0 ? errno : 0;
      if (err == 0 && !HoldTemporary(folder, temp, fd_.get())) err = EEXIST;  // taken away: another name
    }
    if (err != 0) return err;
    temp_.swap(temp);  // the file's name is owned before anything can throw
    // Armed before the first byte, and before the interruptions held back
    // meanwhile come through.
    if (hooks_ != nullptr) hooks_->ArmRemove(folder, temp_.c_str());
  }
  if (hooks_ != nullptr) hooks_->Opened(fd_.get());
  return 0;
}

void ReplacingOutput::Abandon() noexcept {
  if (done_ || temp_.empty()) return;
  done_ = true;
  // A folder that refuses the removal (one made read-only during the save,
  // say) keeps the temporary file, but empty.
  if (::unlinkat(place_.folder.get(), temp_.c_str(), 0) != 0 && fd_.get() >= 0) {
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
    // A staged replace holds the old file until the output is destroyed (see
    // StagedOutput): its last close frees its blocks, which then happens
    // where the caller puts it rather than inside the rename.
    if (!staged_) keep_.old.Close();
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
  if (g_output_calls.rename(place_.folder.get(), temp_.c_str(), place_.leaf.c_str()) != 0) {
    const int err = errno;
    fd_ = std::move(spare);
    ThrowFileError("replace", name_, err);
  }
  done_ = true;
  if (hooks_ != nullptr) hooks_->Disarm();
}

}  // namespace atlo::os
