// The walk's folders through std::filesystem. A folder's identity is its
// canonical name, so that a folder reached twice through links is walked
// once; files have none (their inputs are opened by name, see InputFile).
#include "batch/os/Folders.h"

#include <filesystem>
#include <functional>
#include <system_error>

namespace atloconv::batch::os {

namespace fs = std::filesystem;

namespace {

// Names are held as UTF-8. The char8_t string makes the path decode them so; a plain char string
// would be read in the system's code page.
fs::path ToPath(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

std::string FromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Gives kLink only for a status from symlink_status: fs::status has already gone through the link
// and tells the target's kind.
EntryKind KindOf(const fs::file_status& status) {
  if (fs::is_symlink(status)) return EntryKind::kLink;
  if (fs::is_regular_file(status)) return EntryKind::kFile;
  if (fs::is_directory(status)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

// The device stays 0 and the node is a hash of the canonical name, so two paths leading to one
// folder compare equal. When the name cannot be resolved the identity is left not known.
FileIdentity FolderIdentityOf(const fs::path& path) {
  std::error_code error;
  const fs::path real = fs::canonical(path, error);
  if (error) return {};
  return {0, std::hash<std::wstring>{}(real.native()), true};
}

class FilesystemFolder final : public FolderReader {
 public:
  // Reports the opening's result through `error`, 0 when it worked; the callers drop the object
  // otherwise. error_ is kept for what goes wrong later, in Next.
  FilesystemFolder(fs::path path, int& error) : path_(std::move(path)), identity_(FolderIdentityOf(path_)) {
    std::error_code code;
    it_ = fs::directory_iterator(path_, code);
    error = code.value();
  }

  bool Next(std::string& leaf, EntryKind& hint) override {
    // A new directory_iterator already stands on the first entry, so the first call must not
    // advance it, or that entry would be skipped.
    if (!started_) {
      started_ = true;
    } else {
      std::error_code code;
      it_.increment(code);
      if (code) {
        error_ = code.value();
        return false;
      }
    }
    if (it_ == fs::directory_iterator()) return false;
    leaf = FromPath(it_->path().filename());
    std::error_code code;
    hint = KindOf(it_->symlink_status(code));
    // An entry whose status cannot be read is still handed on, for the caller to examine by name.
    if (code) hint = EntryKind::kUnknown;
    return true;
  }

  int error() const noexcept override { return error_; }

  int Examine(const std::string& leaf, bool follow, EntryKind& kind, FileIdentity& identity) override {
    std::error_code code;
    const fs::path path = path_ / ToPath(leaf);
    const fs::file_status status = follow ? fs::status(path, code) : fs::symlink_status(path, code);
    if (code) return code.value();
    kind = KindOf(status);
    // Not known for a folder either: its identity is told by identity() once it is open.
    identity = {};
    return 0;
  }

  std::unique_ptr<FolderReader> Open(const std::string& leaf, bool follow, int& error) override {
    const fs::path path = path_ / ToPath(leaf);
    std::error_code code;
    // symlink_status sees the link itself, which the iterator would go through. If this look
    // fails, nothing counts as a link and the constructor below reports its own error.
    if (!follow && fs::is_symlink(fs::symlink_status(path, code))) {
      error = ERROR_CANT_ACCESS_FILE_VALUE;
      return nullptr;
    }
    auto folder = std::make_unique<FilesystemFolder>(path, error);
    if (error != 0) return nullptr;
    return folder;
  }

  FileIdentity identity() const noexcept override { return identity_; }

 private:
  // ERROR_CANT_ACCESS_FILE: a link that is not to be followed.
  static constexpr int ERROR_CANT_ACCESS_FILE_VALUE = 1920;

  // Must stay declared before identity_, which the constructor computes from it: members are
  // initialized in the order of declaration.
  fs::path path_;
  FileIdentity identity_;
  fs::directory_iterator it_;
  bool started_ = false;
  int error_ = 0;
};

}  // namespace

int ExamineNamed(const std::string& name, EntryKind& kind, FileIdentity& identity) {
  std::error_code code;
  const fs::path path = ToPath(name);
  const fs::file_status status = fs::status(path, code);
  if (code) return code.value();
  kind = KindOf(status);
  // The same value the folder's reader will give from identity(), as both hash the canonical name.
  identity = kind == EntryKind::kFolder ? FolderIdentityOf(path) : FileIdentity{};
  return 0;
}

std::unique_ptr<FolderReader> OpenNamedFolder(const std::string& name, int& error) {
  auto folder = std::make_unique<FilesystemFolder>(ToPath(name), error);
  if (error != 0) return nullptr;
  return folder;
}

}  // namespace atloconv::batch::os
