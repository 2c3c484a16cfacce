// What a program that stages its replaces needs beside the output (Files.h)
// on Windows: every output commits as usual, each flushed before its rename,
// so nothing is staged and nothing is left for the caller to sync.
#include <filesystem>
#include <system_error>

#include "os/Files.h"

namespace atlo::os {

namespace {

constexpr int kNotSupported = 50;  // ERROR_NOT_SUPPORTED

}  // namespace

int MakeFolders(const std::string& name) {
  std::error_code error;
  const std::filesystem::path path(std::u8string(name.begin(), name.end()));
  std::filesystem::create_directories(path, error);
  if (error) return error.value();
  return std::filesystem::is_directory(path, error) ? 0 : 267;  // ERROR_DIRECTORY
}

// A temporary file in use and one a killed process left are not told apart
// here: none is removed.
std::size_t RemoveLeftoverTemporaries(const std::string&, const DerivedName&, std::int64_t) { return 0; }

int SyncFileSystem(int) noexcept { return kNotSupported; }

int SyncFolder(int) noexcept { return kNotSupported; }

bool FolderIdentity(int, std::uint64_t&, std::uint64_t&) noexcept { return false; }

}  // namespace atlo::os
