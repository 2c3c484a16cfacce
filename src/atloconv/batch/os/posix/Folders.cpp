// The walk's folders through descriptors: each folder is opened relative to
// the one that listed it and looked at only through its descriptor, so that
// no name is resolved again from the SOURCE down (a folder swapped for a link
// mid-walk leads nowhere) and no path grows too long for the system.
#include "batch/os/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace atloconv::batch::os {

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), true};
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

EntryKind HintOf(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      return EntryKind::kLink;
    case DT_UNKNOWN:
      return EntryKind::kUnknown;
    default:
      return EntryKind::kOther;
  }
}

class PosixFolder final : public FolderReader {
 public:
  // Takes `fd`, an open folder.
  PosixFolder(int fd, const struct stat& st) : identity_(IdentityOf(st)) {
    dir_ = ::fdopendir(fd);
    if (dir_ == nullptr) {
      error_ = errno;
      (void)::close(fd);
    }
  }
  PosixFolder(const PosixFolder&) = delete;
  PosixFolder& operator=(const PosixFolder&) = delete;
  ~PosixFolder() override {
    if (dir_ != nullptr) (void)::closedir(dir_);
  }

  bool Next(std::string& leaf, EntryKind& hint) override {
    if (dir_ == nullptr) return false;
    for (;;) {
      errno = 0;
      // Each folder's stream belongs to one walk on one thread.
      const struct dirent* entry = ::readdir(dir_);  // NOLINT(concurrency-mt-unsafe)
      if (entry == nullptr) {
        error_ = errno;
        return false;
      }
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      leaf = name;
      hint = HintOf(entry->d_type);
      return true;
    }
  }

  int error() const noexcept override { return error_; }

  int Examine(const std::string& leaf, bool follow, EntryKind& kind, FileIdentity& identity) override {
    struct stat st {};
    if (::fstatat(::dirfd(dir_), leaf.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
    kind = KindOf(st.st_mode);
    identity = IdentityOf(st);
    return 0;
  }

  std::unique_ptr<FolderReader> Open(const std::string& leaf, bool follow, int& error) override {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (follow ? 0 : O_NOFOLLOW);
    return OpenAt(::dirfd(dir_), leaf.c_str(), flags, error);
  }

  FileIdentity identity() const noexcept override { return identity_; }

  static std::unique_ptr<FolderReader> OpenAt(int at, const char* name, int flags, int& error) {
    int fd = -1;
    do {
      fd = ::openat(at, name, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error = errno;
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      error = errno;
      (void)::close(fd);
      return nullptr;
    }
    auto folder = std::make_unique<PosixFolder>(fd, st);
    if (folder->dir_ == nullptr) {
      error = folder->error_;
      return nullptr;
    }
    return folder;
  }

 private:
  DIR* dir_ = nullptr;
  FileIdentity identity_;
  int error_ = 0;
};

}  // namespace

int ExamineNamed(const std::string& name, EntryKind& kind, FileIdentity& identity) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return errno;
  kind = KindOf(st.st_mode);
  identity = IdentityOf(st);
  return 0;
}

std::unique_ptr<FolderReader> OpenNamedFolder(const std::string& name, int& error) {
  return PosixFolder::OpenAt(AT_FDCWD, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY, error);
}

}  // namespace atloconv::batch::os
