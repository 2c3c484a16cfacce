// What a program that stages its replaces needs beside the output itself
// (Files.cpp): the syncs that make many files durable at once, the folders
// made as given, and the sweep of leftover temporary files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "os/Files.h"
#include "os/posix/Descriptor.h"
#include "os/posix/OutputCalls.h"
#include "os/posix/OutputFolder.h"
#include "os/posix/Outputs.h"

namespace atlo::os {

namespace {

// The folder descriptors are opened for walking only (O_PATH), which the
// syncs do not take: they sync the folder opened again through it.
int ReadableFolder(int folder) noexcept { return OpenAt(folder, ".", O_RDONLY | O_DIRECTORY); }

}  // namespace

int SyncFileSystem(int folder) noexcept {
  const Descriptor fd(ReadableFolder(folder));
  if (fd.get() < 0) return errno;
  return g_output_calls.sync_file_system(fd.get()) == 0 ? 0 : errno;
}

int SyncFolder(int folder) noexcept {
  const Descriptor fd(ReadableFolder(folder));
  if (fd.get() < 0) return errno;
  // A file system that cannot sync a folder (EINVAL) commits its entries
  // with the files, as the file's own sync does.
  if (g_output_calls.sync_folder(fd.get()) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

namespace {

// Makes the folder `folder` unless it exists, and syncs it into its parent;
// 0 or the errno of the failure.
int MakeFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0777) != 0) return errno == EEXIST ? 0 : errno;
  const std::size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const Descriptor fd(OpenAt(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0) return errno;
  return SyncFolder(fd.get());
}

}  // namespace

int MakeFolders(const std::string& name) {
  if (name.empty()) return ENOENT;
  for (std::size_t end = name.find('/', 1);; end = name.find('/', end + 1)) {
    if (const int err = MakeFolder(name.substr(0, end)); err != 0) return err;
    if (end == std::string::npos) break;
  }
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

namespace {

// True when `name` is one TemporaryName (Outputs.cpp) makes.
bool IsTemporaryName(const char* name) {
  static constexpr char kPrefix[] = ".atloconv-";
  constexpr std::size_t kPrefixSize = sizeof kPrefix - 1;
  constexpr std::size_t kRandom = 8;
  if (std::strncmp(name, kPrefix, kPrefixSize) != 0 || std::strlen(name) != kPrefixSize + kRandom) return false;
  for (std::size_t i = kPrefixSize; i < kPrefixSize + kRandom; ++i) {
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  return true;
}

bool Before(const struct stat& st, std::int64_t before) {
  constexpr std::int64_t kBillion = 1000000000;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * kBillion + st.st_mtim.tv_nsec < before;
}

// Removes the entry `name` of `folder` when it is a leftover (see
// RemoveLeftoverTemporaries): locked for the removal, so that no save can
// take it meanwhile, and looked at again once locked.
bool RemoveLeftover(int folder, const char* name, std::int64_t before) {
  struct stat st {};
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      !Before(st, before)) {
    return false;
  }
  const Descriptor fd(OpenAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  struct stat held {};
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &held) != 0) return false;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_ino != held.st_ino || st.st_dev != held.st_dev) {
    return false;
  }
  return ::unlinkat(folder, name, 0) == 0;
}

}  // namespace

std::size_t RemoveLeftoverTemporaries(const std::string& name, const DerivedName& derived, std::int64_t before) {
  DerivedName find = derived;
  find.make_folders = false;
  OutputPlace place;
  if (FindOutput(name, find, place) != 0) return 0;
  const int listing = OpenAt(place.folder.get(), ".", O_RDONLY | O_DIRECTORY);
  if (listing < 0) return 0;
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(listing), ::closedir);
  if (!entries) {
    ::close(listing);
    return 0;
  }
  std::size_t removed = 0;
  // A stream of this call's own, which no other thread reads.
  while (const struct dirent* entry = ::readdir(entries.get())) {  // NOLINT(concurrency-mt-unsafe)
    if (IsTemporaryName(entry->d_name) && RemoveLeftover(place.folder.get(), entry->d_name, before)) ++removed;
  }
  return removed;
}

bool FolderIdentity(int folder, std::uint64_t& file_system, std::uint64_t& node) noexcept {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return false;
  file_system = static_cast<std::uint64_t>(st.st_dev);
  node = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace atlo::os
