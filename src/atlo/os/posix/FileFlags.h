// What a file system's own flags forbid, beyond the permission bits: the
// append-only and immutable flags (chattr +a, +i on Linux; chflags on the
// BSDs), which no permission lifts, not even root's.
#pragma once

namespace atlo::os {

enum FileFlag : unsigned {
  kAppendOnly = 1u << 0,  // written only at its end; never emptied, renamed or removed
  kImmutable = 1u << 1,   // never changed at all
};

// The flags of `leaf` in the open folder `folder`, or of the folder itself
// when `leaf` is empty; a link is not followed unless `follow`. 0 where the
// file system or the system reports none.
unsigned FileFlagsOf(int folder, const char* leaf, bool follow) noexcept;

}  // namespace atlo::os
