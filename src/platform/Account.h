// The name of the account the program runs under, for the banner.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Names longer than this, with the terminating NUL, do not fit the banner's
// buffer and count as no name.
inline constexpr std::size_t kAccountNameBuffer = 256;

// The effective user's account name, or nothing when the system has none or
// it does not fit kAccountNameBuffer. Reads no environment variable.
std::optional<std::string> CurrentAccountName();

}  // namespace platform
