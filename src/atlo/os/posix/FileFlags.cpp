/*
 * Asks the system for a file's own flags and reduces them to kAppendOnly and kImmutable, through
 * statx where its attribute constants exist, else through st_flags. A failed query gives 0, the
 * same as no flags.
 */
#include "os/posix/FileFlags.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace atlo::os {

unsigned FileFlagsOf(int folder, const char* leaf, bool follow) noexcept {
  const int flags = (follow ? 0 : AT_SYMLINK_NOFOLLOW) | (leaf[0] == '\0' ? AT_EMPTY_PATH : 0);
  unsigned found = 0;
#if defined(STATX_ATTR_APPEND) && defined(STATX_ATTR_IMMUTABLE)
  struct statx sx {};
  if (::statx(folder, leaf, flags, STATX_BASIC_STATS, &sx) != 0) return 0;
  // Only what the file system says it reports counts.
  const auto reported = sx.stx_attributes & sx.stx_attributes_mask;
  if ((reported & STATX_ATTR_APPEND) != 0) found |= kAppendOnly;
  if ((reported & STATX_ATTR_IMMUTABLE) != 0) found |= kImmutable;
#elif defined(UF_APPEND) && defined(SF_APPEND)
  struct stat st {};
  // AT_EMPTY_PATH is masked off here; "." names the folder itself instead.
  if (::fstatat(folder, leaf[0] == '\0' ? "." : leaf, &st, flags & AT_SYMLINK_NOFOLLOW) != 0) return 0;
  // The owner's flag and the superuser's count alike.
  if ((st.st_flags & (UF_APPEND | SF_APPEND)) != 0) found |= kAppendOnly;
  if ((st.st_flags & (UF_IMMUTABLE | SF_IMMUTABLE)) != 0) found |= kImmutable;
#else
  (void)folder, (void)flags;
#endif
  return found;
}

}  // namespace atlo::os
