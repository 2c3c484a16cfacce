// The name of the account the program runs under, for the banner.
#pragma once

#include <cstddef>

namespace atloconv::common::os {

// The banner's buffer for the name, terminating NUL included. A longer name
// counts as no name.
inline constexpr std::size_t kAccountNameBuffer = 256;

// Stores the effective user's account name, NUL-terminated, in `name` and
// returns true; returns false when the system has none, it does not fit, or
// the lookup cannot get the memory it needs. Throws nothing and allocates
// nothing that can throw, so it is safe however tight memory is. Reads no
// environment variable.
bool CurrentAccountName(char (&name)[kAccountNameBuffer]) noexcept;

}  // namespace atloconv::common::os
