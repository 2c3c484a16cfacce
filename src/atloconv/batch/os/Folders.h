// The folders the batch walks, as the system shows them: their entries one
// at a time, what each entry is, and which file or folder it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace atloconv::batch::os {

// Which file an entry is (its device and inode on POSIX), so that a file
// found by the walk can be told from one put at its name later and a folder
// reached twice is walked once.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t node = 0;
  bool known = false;  // false: not looked at, nothing to compare

  bool operator==(const FileIdentity&) const = default;
  auto operator<=>(const FileIdentity&) const = default;
};

enum class EntryKind : std::uint8_t { kUnknown, kFile, kFolder, kLink, kOther };

// One folder open for the walk. What the walk asks of it is all an archive
// read as a folder would have to answer too.
class FolderReader {
 public:
  virtual ~FolderReader() = default;

  // The next entry's name (one component) and its kind as the folder tells
  // it without a look (kUnknown where it does not); false at the end of the
  // folder or when it cannot be read on (then error() is not 0). "." and
  // ".." are not entries.
  virtual bool Next(std::string& leaf, EntryKind& hint) = 0;
  // 0, or the system's error that ended Next.
  virtual int error() const noexcept = 0;
  // Looks at the entry `leaf`: its kind (a link as kLink, or what it leads
  // to with `follow`) and identity; returns 0 or the system's error.
  virtual int Examine(const std::string& leaf, bool follow, EntryKind& kind, FileIdentity& identity) = 0;
  // Opens the entry `leaf` as a folder, through a link only with `follow`;
  // null with `error` set when it cannot be (it is no folder, or not one
  // this user may read).
  virtual std::unique_ptr<FolderReader> Open(const std::string& leaf, bool follow, int& error) = 0;
  // This folder's identity.
  virtual FileIdentity identity() const noexcept = 0;
};

// Looks at a name given on the command line, following a link: its kind and
// identity; returns 0 or the system's error.
int ExamineNamed(const std::string& name, EntryKind& kind, FileIdentity& identity);

// Opens the folder `name` given on the command line (a link followed); null
// with `error` set when it cannot be.
std::unique_ptr<FolderReader> OpenNamedFolder(const std::string& name, int& error);

}  // namespace atloconv::batch::os
