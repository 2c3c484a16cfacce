// Staged replaces (Files.h) on Windows: every output commits as usual, each
// flushed before its rename, so nothing is left for the caller to sync.
#include "os/Files.h"

namespace atlo::os {

namespace {

constexpr int kNotSupported = 50;  // ERROR_NOT_SUPPORTED

}  // namespace

std::unique_ptr<WriteSink> CreateStagedOutputFile(const std::string& name, FileSinkHooks* hooks,
                                                  StagedOutput*& staged) {
  staged = nullptr;
  return CreateOutputFile(name, hooks);
}

int SyncFileSystem(int) noexcept { return kNotSupported; }

int SyncFolder(int) noexcept { return kNotSupported; }

bool FolderIdentity(int, std::uint64_t&, std::uint64_t&) noexcept { return false; }

}  // namespace atlo::os
