// Staged replaces (Files.h) on Windows: every output commits as usual, each
// flushed before its rename, so nothing is left for the caller to sync.
#include <filesystem>
#include <system_error>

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

// Windows's own links are not met by these names: a derived name is
// written as any other, its missing folders made first.
std::unique_ptr<WriteSink> CreateDerivedOutputFile(const std::string& name, const DerivedName& derived,
                                                   FileSinkHooks* hooks) {
  if (derived.make_folders) {
    std::error_code ignored;  // a folder that cannot be made fails the create
    const std::filesystem::path path(std::u8string(name.begin(), name.end()));
    std::filesystem::create_directories(path.parent_path(), ignored);
  }
  return CreateOutputFile(name, hooks);
}

std::unique_ptr<WriteSink> CreateStagedOutputFile(const std::string& name, const DerivedName& derived,
                                                  FileSinkHooks* hooks, StagedOutput*& staged) {
  staged = nullptr;
  return CreateDerivedOutputFile(name, derived, hooks);
}

int MakeFolders(const std::string& name) {
  std::error_code error;
  const std::filesystem::path path(std::u8string(name.begin(), name.end()));
  std::filesystem::create_directories(path, error);
  if (error) return error.value();
  return std::filesystem::is_directory(path, error) ? 0 : 267;  // ERROR_DIRECTORY
}

// Every save removes its own temporary file, and none is left that a later
// run could take for its own.
std::size_t RemoveLeftoverTemporaries(const std::string&, const DerivedName&, std::int64_t) { return 0; }

int SyncFileSystem(int) noexcept { return kNotSupported; }

int SyncFolder(int) noexcept { return kNotSupported; }

bool FolderIdentity(int, std::uint64_t&, std::uint64_t&) noexcept { return false; }

}  // namespace atlo::os
