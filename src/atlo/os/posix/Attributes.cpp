#include "os/posix/Attributes.h"

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace atlo::os {

#ifdef __linux__

namespace {

// Reads into `buffer` what `read` gives (asked for its size first, then for
// the bytes); false when it fails, or keeps growing between the two calls.
template <typename Read>
bool ReadSized(std::string& buffer, Read read) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return false;
    if (size == 0) {
      buffer.clear();
      return true;
    }
    buffer.resize(static_cast<std::size_t>(size));
    const ssize_t got = read(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The attributes through which a file grants access beyond its mode: the
// POSIX access-control list, and the NFSv4 and rich ones where a file system
// has them. A file created in a folder with a default list inherits one.
constexpr const char* kAccessLists[] = {"system.posix_acl_access", "system.nfs4_acl", "system.richacl"};

}  // namespace

void CopyAttributes(int from, int to) noexcept {
  // First, and without allocating: what `to` got from its folder but `from`
  // lacks goes, so that it grants no access `from` did not.
  for (const char* list : kAccessLists) {
    if (from < 0 || ::fgetxattr(from, list, nullptr, 0) < 0) (void)::fremovexattr(to, list);
  }
  if (from < 0) return;
  try {
    std::string names;
    if (!ReadSized(names, [from](char* data, std::size_t size) { return ::flistxattr(from, data, size); })) return;
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
      const char* attribute = names.c_str() + at;
      if (!ReadSized(value, [from, attribute](char* data, std::size_t size) {
            return ::fgetxattr(from, attribute, data, size);
          })) {
        continue;
      }
      (void)::fsetxattr(to, attribute, value.data(), value.size(), 0);
    }
  } catch (const std::bad_alloc&) {
  }
}

#else

void CopyAttributes(int, int) noexcept {}

#endif

}  // namespace atlo::os
