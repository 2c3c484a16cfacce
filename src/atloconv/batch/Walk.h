// The walk of the SOURCEs that both passes of the plan share: which entries
// of a folder can be inputs (the ".at" rule), links, and folders reached
// twice. A folder is whatever os::FolderReader reads; a pack (an archive
// read as a folder, see pack/PackReader.h) is handed to the pass, which
// reads its members by the pack's own rules.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>

#include "batch/os/Folders.h"

namespace atloconv::batch {

// True when a file named `leaf` found in a folder is an input: its name ends
// in ".at" in any letter case, or any name with `all`.
bool IsInputName(std::string_view leaf, bool all) noexcept;

// True for what a folder's walk never takes: the temporary files of saves,
// the gallery's folder of thumbnails, and (with `gallery`) its pages.
bool IsIgnoredName(std::string_view leaf, bool gallery) noexcept;

// `leaf` in the folder named `folder`, with one separator between them.
std::string JoinName(std::string_view folder, std::string_view leaf);

class SourceWalk {
 public:
  SourceWalk(bool follow, bool gallery) noexcept : follow_(follow), gallery_(gallery) {}
  SourceWalk(const SourceWalk&) = delete;
  SourceWalk& operator=(const SourceWalk&) = delete;
  virtual ~SourceWalk() = default;

  // Walks one SOURCE, followed when it is a link: a folder at every depth
  // (each folder once, however many ways lead to it), a pack as its
  // members, anything else as an input named on the command line.
  void Source(const std::string& source);

 protected:
  // A SOURCE that is no folder, with its identity (unknown when it could not
  // be looked at: the open will say why); the name of its file starts after
  // `relative` bytes.
  virtual void NamedInput(const std::string& name, std::size_t relative, const os::FileIdentity& identity) = 0;
  // The entry `leaf` of `folder`, named `name`, of the kind the folder hints;
  // names below the SOURCE start after `relative` bytes. What IsIgnoredName
  // names is not met.
  virtual void Entry(os::FolderReader& folder, const std::string& name, const std::string& leaf, os::EntryKind hint,
                     std::size_t relative) = 0;
  // The pack `name` (a SOURCE, or a regular file met in a folder); the name
  // of its file starts after `relative` bytes for a SOURCE, names below the
  // SOURCE folder otherwise.
  virtual void Pack(const std::string& name, std::size_t relative) = 0;
  // `name` could not be opened or read (`operation`) for the system's
  // `error`; `folder` when it is a folder.
  virtual void Failed(const std::string& name, const char* operation, int error, bool folder) = 0;

  // Opens the entry `leaf` of `folder` (named `name`) as a folder and walks
  // it, unless it was walked already.
  void Descend(os::FolderReader& folder, const std::string& name, const std::string& leaf, std::size_t relative);

  bool follow() const noexcept { return follow_; }

 private:
  void Walk(os::FolderReader& folder, const std::string& name, std::size_t relative);

  bool follow_;
  bool gallery_;
  std::set<os::FileIdentity> walked_;
};

}  // namespace atloconv::batch
