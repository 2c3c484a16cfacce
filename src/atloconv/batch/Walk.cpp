/*
 * Sorts each SOURCE into a folder, a pack or a named input and hands what it meets to the derived
 * pass. Walk calls Entry for names that are not ignored, and Entry can call Descend, which comes
 * back to Walk one level down. The set of walked folders lasts across Source calls, so overlapping
 * SOURCEs share it.
 */
#include "batch/Walk.h"

#include "batch/gallery/Page.h"
#include "batch/gallery/Thumbnail.h"
#include "batch/pack/PackName.h"

namespace atloconv::batch {

namespace {

bool IsSeparator(char c) noexcept {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

}  // namespace

bool IsInputName(std::string_view leaf, bool all) noexcept {
  if (all) return true;
  if (leaf.size() < 3) return false;
  const std::string_view end = leaf.substr(leaf.size() - 3);
  return end[0] == '.' && (end[1] == 'a' || end[1] == 'A') && (end[2] == 't' || end[2] == 'T');
}

bool IsIgnoredName(std::string_view leaf, bool gallery) noexcept {
  return leaf.starts_with(".atloconv-") || leaf == gallery::kThumbnailFolder || (gallery && leaf == gallery::kPageName);
}

std::string JoinName(std::string_view folder, std::string_view leaf) {
  std::string name;
  name.reserve(folder.size() + 1 + leaf.size());
  name.append(folder);
  if (!folder.empty() && !IsSeparator(folder.back())) name += '/';
  name.append(leaf);
  return name;
}

void SourceWalk::Source(const std::string& source) {
  os::EntryKind kind = os::EntryKind::kUnknown;
  os::FileIdentity identity;
  // A name that cannot be examined also goes this way, so its failure is left to the pass.
  if (os::ExamineNamed(source, kind, identity) != 0 || kind != os::EntryKind::kFolder) {
    std::size_t leaf = source.size();
    while (leaf > 0 && !IsSeparator(source[leaf - 1])) --leaf;
    if (pack::PackExtension(std::string_view(source).substr(leaf)) != 0) {
      Pack(source, leaf);
    } else {
      NamedInput(source, leaf, identity);
    }
    return;
  }
  if (identity.known && !walked_.insert(identity).second) return;
  int error = 0;
  const auto folder = os::OpenNamedFolder(source, error);
  if (!folder) {
    Failed(source, "open", error, true);
    return;
  }
  // The offset counts the separator: both "art" and "art/" give 4, so "art/x/a.at" is "x/a.at"
  // below the SOURCE.
  Walk(*folder, source, JoinName(source, "").size());
}

void SourceWalk::Descend(os::FolderReader& folder, const std::string& name, const std::string& leaf,
                         std::size_t relative) {
  int error = 0;
  const auto child = folder.Open(leaf, follow_, error);
  if (!child) {
    Failed(name, "open", error, true);
    return;
  }
  // This also ends a cycle of links, since a folder is recorded before its entries are read; one
  // without a known identity is walked each time.
  if (const os::FileIdentity identity = child->identity(); identity.known && !walked_.insert(identity).second) return;
  Walk(*child, name, relative);
}

void SourceWalk::Walk(os::FolderReader& folder, const std::string& name, std::size_t relative) {
  std::string leaf;
  os::EntryKind hint = os::EntryKind::kUnknown;
  // The entries as the folder gives them, one at a time, so that a walk
  // holds no list of a folder's names.
  while (folder.Next(leaf, hint)) {
    if (IsIgnoredName(leaf, gallery_)) continue;
    Entry(folder, JoinName(name, leaf), leaf, hint, relative);
  }
  // Next returns false at the end and on an error alike; entries read before the error have
  // already been handed over.
  if (folder.error() != 0) Failed(name, "read", folder.error(), true);
}

}  // namespace atloconv::batch
