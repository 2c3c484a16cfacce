// Staged replaces (Files.h): the sink of CreateOutputFile, told to leave its
// sync and rename to the caller, and the syncs that make many files durable
// at once.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/Files.h"
#include "os/posix/Descriptor.h"
#include "os/posix/Outputs.h"

namespace atlo::os {

namespace {

// The folder descriptors are opened for walking only (O_PATH), which the
// syncs do not take: they sync the folder opened again through it.
int ReadableFolder(int folder) noexcept { return OpenAt(folder, ".", O_RDONLY | O_DIRECTORY); }

}  // namespace

std::unique_ptr<WriteSink> CreateStagedOutputFile(const std::string& name, FileSinkHooks* hooks,
                                                  StagedOutput*& staged) {
  staged = nullptr;
  std::unique_ptr<WriteSink> output = CreateOutputFile(name, hooks);
  if (auto* replacing = dynamic_cast<ReplacingOutput*>(output.get())) {
    replacing->Stage();
    staged = replacing;
  }
  return output;
}

int SyncFileSystem(int folder) noexcept {
#if defined(__linux__)
  const Descriptor fd(ReadableFolder(folder));
  if (fd.get() < 0) return errno;
  return ::syncfs(fd.get()) == 0 ? 0 : errno;
#else
  (void)folder;
  return ENOSYS;
#endif
}

int SyncFolder(int folder) noexcept {
  const Descriptor fd(ReadableFolder(folder));
  if (fd.get() < 0) return errno;
  // A file system that cannot sync a folder (EINVAL) commits its entries
  // with the files, as the file's own sync does.
  if (::fsync(fd.get()) == 0 || errno == EINVAL || errno == EROFS) return 0;
  return errno;
}

bool FolderIdentity(int folder, std::uint64_t& file_system, std::uint64_t& node) noexcept {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return false;
  file_system = static_cast<std::uint64_t>(st.st_dev);
  node = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace atlo::os
