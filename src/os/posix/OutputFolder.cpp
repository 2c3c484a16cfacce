#include "os/posix/OutputFolder.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <vector>

namespace atlo::os {

namespace {

// A folder is held open only to name things relative to it, which needs no
// read permission on it.
#if defined(O_PATH)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW;
#elif defined(O_SEARCH)
constexpr int kFolderFlags = O_SEARCH | O_DIRECTORY | O_NOFOLLOW;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW;
#endif

constexpr int kMaxLinks = 40;  // as the kernel's own walk

// Puts the components of `path` on `pending` so that the first is at the
// back; an ending slash adds ".", so that the name is taken for a folder.
void Push(const std::string& path, std::vector<std::string>& pending) {
  std::vector<std::string> components;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) components.emplace_back(path, at, end - at);
    at = end + 1;
  }
  if (!path.empty() && path.back() == '/') components.emplace_back(".");
  pending.insert(pending.end(), components.rbegin(), components.rend());
}

// The protected-symlinks rule for the link `link_stat` in the open `folder`.
bool MayFollow(int folder, const struct stat& link_stat) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return false;
  if ((st.st_mode & S_ISVTX) == 0 || (st.st_mode & S_IWOTH) == 0) return true;
  return link_stat.st_uid == ::geteuid() || link_stat.st_uid == st.st_uid;
}

// Reads the link `name` in `folder`; returns 0 or the errno of the failure.
int ReadLink(int folder, const std::string& name, std::string& text) {
  for (std::size_t size = 256;; size *= 2) {
    text.resize(size);
    const ssize_t n = ::readlinkat(folder, name.c_str(), text.data(), size);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < size) {
      text.resize(static_cast<std::size_t>(n));
      return 0;
    }
    if (size >= (std::size_t{1} << 20)) return ENAMETOOLONG;
  }
}

// True when `folder` is in /proc, whose links may name objects that have no
// path (a pipe reads as "pipe:[1234]").
bool InProc(int folder) {
#ifdef __linux__
  struct statfs fs {};
  return ::fstatfs(folder, &fs) == 0 && fs.f_type == 0x9fa0;  // PROC_SUPER_MAGIC
#else
  (void)folder;
  return false;
#endif
}

}  // namespace

int FindOutput(const std::string& name, OutputPlace& place) {
  if (name.empty()) return ENOENT;
  std::vector<std::string> pending;
  Push(name, pending);
  Descriptor folder(OpenAt(AT_FDCWD, name.front() == '/' ? "/" : ".", kFolderFlags));
  if (folder.get() < 0) return errno;
  int links = 0;
  while (!pending.empty()) {
    const std::string component = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (last && (component == "." || component == "..")) return EISDIR;
    if (component == ".") continue;

    struct stat st {};
    if (::fstatat(folder.get(), component.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (last && errno == ENOENT) {
        place.leaf = component;
        place.exists = false;
        place.folder = std::move(folder);
        return 0;
      }
      return errno;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!MayFollow(folder.get(), st)) return EACCES;
      if (++links > kMaxLinks) return ELOOP;
      if (InProc(folder.get())) {
        // One jump of the system's own to what the link stands for.
        struct stat target {};
        if (::fstatat(folder.get(), component.c_str(), &target, 0) != 0) return errno;
        if (last) {
          if (S_ISDIR(target.st_mode)) return EISDIR;
          place.leaf = component;
          place.exists = true;
          place.open_file_link = true;
          place.st = target;
          place.folder = std::move(folder);
          return 0;
        }
        if (!S_ISDIR(target.st_mode)) return ENOTDIR;
        Descriptor next(OpenAt(folder.get(), component.c_str(), kFolderFlags & ~O_NOFOLLOW));
        if (next.get() < 0) return errno;
        folder = std::move(next);
        continue;
      }
      std::string text;
      if (const int err = ReadLink(folder.get(), component, text); err != 0) return err;
      if (text.empty()) return ENOENT;
      if (text.front() == '/') {
        folder = Descriptor(OpenAt(AT_FDCWD, "/", kFolderFlags));
        if (folder.get() < 0) return errno;
      }
      Push(text, pending);
      continue;
    }
    if (last) {
      place.leaf = component;
      place.exists = true;
      place.st = st;
      place.folder = std::move(folder);
      return 0;
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    Descriptor next(OpenAt(folder.get(), component.c_str(), kFolderFlags));
    if (next.get() < 0) {
      // Swapped for a link (or something else) since it was looked at: look
      // again, as one more link.
      if ((errno == ELOOP || errno == ENOTDIR) && ++links <= kMaxLinks) {
        pending.push_back(component);
        continue;
      }
      return errno;
    }
    folder = std::move(next);
  }
  return EISDIR;  // only "." components: the current folder itself
}

}  // namespace atlo::os
