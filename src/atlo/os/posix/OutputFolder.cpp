#include "os/posix/OutputFolder.h"

#include <fcntl.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <vector>

#include "os/posix/LookSeam.h"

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

// Where the walk stands: the open folder, the components still to walk (the
// next at the back) and the links followed so far.
struct Walk {
  Descriptor folder;
  std::vector<std::string> pending;
  int links = 0;
  const DerivedName* derived = nullptr;  // set for the derived part of a name

  // Puts the components of `path` in front of those pending; an ending
  // slash adds ".", so that the name is taken for a folder.
  void Push(const std::string& path) {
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

  // Walks `path` next, from the root when it is absolute (else from where
  // the walk stands, or from the current folder at the start); 0 or errno.
  int Enter(const std::string& path) {
    if (path.front() == '/' || folder.get() < 0) {
      folder = Descriptor(OpenAt(AT_FDCWD, path.front() == '/' ? "/" : ".", kFolderFlags));
      if (folder.get() < 0) return errno;
    }
    Push(path);
    return 0;
  }
};

// What one component leads to.
enum class Next {
  kOn,       // nothing to do ("."), or the walk has taken the step already
  kDescend,  // a folder to open as the next hop
  kFollow,   // a symbolic link to follow
  kFound,    // the output: `st` is the leaf's, unless it does not exist
  kFail,     // `error` says why
};

struct Step {
  Next next = Next::kOn;
  int error = 0;
  bool exists = false;
  bool open_file_link = false;
  bool through_link = false;  // kDescend: the system follows the link itself
  struct stat st {};
};

Step Fail(int error) {
  Step step;
  step.next = Next::kFail;
  step.error = error;
  return step;
}

// The protected-symlinks rule for the link `link_stat` in the open `folder`,
// for every sticky folder that others or the group may write, as the rule for
// planted files and FIFOs (Files.cpp) has it.
bool MayFollow(int folder, const struct stat& link_stat) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return false;
  if ((st.st_mode & S_ISVTX) == 0 || (st.st_mode & (S_IWOTH | S_IWGRP)) == 0) return true;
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

// A link of /proc, taken in one jump of the system's own to what it stands
// for: the found output (an open file) when it is the last component, else
// the folder to descend into.
Step ProcLink(int folder, const std::string& name, bool last) {
  Step step;
  if (::fstatat(folder, name.c_str(), &step.st, 0) != 0) return Fail(errno);
  if (S_ISDIR(step.st.st_mode)) {
    if (last) return Fail(EISDIR);
    step.next = Next::kDescend;
    step.through_link = true;
    return step;
  }
  if (!last) return Fail(ENOTDIR);
  step.next = Next::kFound;
  step.exists = true;
  step.open_file_link = true;
  return step;
}

// Looks at `name` in `folder`, without following it.
Step Look(int folder, const std::string& name, bool last) {
  if (last && (name == "." || name == "..")) return Fail(EISDIR);
  Step step;
  if (name == ".") return step;
  if (::fstatat(folder, name.c_str(), &step.st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (!last || errno != ENOENT) return Fail(errno);
    step.next = Next::kFound;
    return step;
  }
  if (S_ISLNK(step.st.st_mode)) {
    step.next = Next::kFollow;
  } else if (last) {
    step.next = Next::kFound;
    step.exists = true;
  } else if (S_ISDIR(step.st.st_mode)) {
    step.next = Next::kDescend;
  } else {
    return Fail(ENOTDIR);
  }
  return step;
}

// Follows the link `name` (stat `link_stat`) in the walk's folder: its text
// is walked in its place, or the system takes a link of /proc.
Step Follow(Walk& walk, const std::string& name, bool last, const struct stat& link_stat) {
  if (!MayFollow(walk.folder.get(), link_stat)) return Fail(EACCES);
  if (++walk.links > kMaxLinks) return Fail(ELOOP);
  if (InProc(walk.folder.get())) return ProcLink(walk.folder.get(), name, last);
  std::string text;
  if (const int err = ReadLink(walk.folder.get(), name, text); err != 0) return Fail(err);
  if (text.empty()) return Fail(ENOENT);
  if (const int err = walk.Enter(text); err != 0) return Fail(err);
  return Step{};
}

// Opens the folder `name` as the walk's next hop. One swapped for a link (or
// something else) since it was looked at is looked at again, as one more
// link.
Step Descend(Walk& walk, const std::string& name, bool through_link) {
  BetweenLookAndOpen(LookGap::kFolder, walk.folder.get(), name.c_str());
  Descriptor next(OpenAt(walk.folder.get(), name.c_str(), through_link ? kFolderFlags & ~O_NOFOLLOW : kFolderFlags));
  if (next.get() < 0) {
    if (through_link || (errno != ELOOP && errno != ENOTDIR) || ++walk.links > kMaxLinks) return Fail(errno);
    walk.pending.push_back(name);
    return Step{};
  }
  walk.folder = std::move(next);
  return Step{};
}

// Makes the missing folder `name` in the walk's folder and syncs its entry
// there, so that a file put in it later is found after a crash; one made by
// someone else meanwhile is taken as it is. Then it is entered as any other.
Step MakeFolder(Walk& walk, const std::string& name) {
  if (::mkdirat(walk.folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) return Fail(errno);
  if (const int err = SyncFolder(walk.folder.get()); err != 0) return Fail(err);
  Step step;
  step.next = Next::kDescend;
  return step;
}

// What `step`, the look at `name`, becomes in the derived part of a name.
Step Derived(Walk& walk, const std::string& name, bool last, Step step) {
  const DerivedName& derived = *walk.derived;
  if (step.next == Next::kFollow && (last || !derived.follow_folders)) return Fail(ELOOP);
  if (step.next == Next::kFail && step.error == ENOENT && !last && derived.make_folders) {
    return MakeFolder(walk, name);
  }
  if (step.next == Next::kFound && step.exists && !S_ISREG(step.st.st_mode) && !S_ISDIR(step.st.st_mode)) {
    return Fail(EEXIST);
  }
  return step;
}

// Walks what is pending; with `place`, its last component is the output
// (0, or the errno of the failure); without, every component is a folder to
// enter, and the walk ends in the last.
int WalkPending(Walk& walk, OutputPlace* place) {
  while (!walk.pending.empty()) {
    std::string component = std::move(walk.pending.back());
    walk.pending.pop_back();
    const bool last = place != nullptr && walk.pending.empty();
    Step step = Look(walk.folder.get(), component, last);
    if (walk.derived != nullptr) step = Derived(walk, component, last, step);
    if (step.next == Next::kFollow) step = Follow(walk, component, last, step.st);
    if (step.next == Next::kDescend) step = Descend(walk, component, step.through_link);
    if (step.next == Next::kFail) return step.error;
    if (step.next == Next::kFound) {
      place->folder = std::move(walk.folder);
      place->leaf = std::move(component);
      place->exists = step.exists;
      place->open_file_link = step.open_file_link;
      place->derived = walk.derived != nullptr;
      place->st = step.st;
      return 0;
    }
  }
  return place != nullptr ? EISDIR : 0;  // only "." components: the current folder itself
}

}  // namespace

int FindOutput(const std::string& name, OutputPlace& place) {
  if (name.empty()) return ENOENT;
  Walk walk;
  if (const int err = walk.Enter(name); err != 0) return err;
  return WalkPending(walk, &place);
}

int FindOutput(const std::string& name, const DerivedName& derived, OutputPlace& place) {
  const std::size_t given = std::min(derived.given, name.size());
  // The derived part is below the given folder, whatever slashes begin it.
  const std::size_t rest = name.find_first_not_of('/', given);
  if (rest == std::string::npos) return name.empty() ? ENOENT : EISDIR;
  Walk walk;
  if (given != 0) {
    if (const int err = walk.Enter(name.substr(0, given)); err != 0) return err;
    if (const int err = WalkPending(walk, nullptr); err != 0) return err;
  }
  walk.derived = &derived;
  if (const int err = walk.Enter(name.substr(rest)); err != 0) return err;
  return WalkPending(walk, &place);
}

}  // namespace atlo::os
