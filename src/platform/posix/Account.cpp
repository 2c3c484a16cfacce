#include "platform/Account.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

namespace platform {

std::optional<std::string> CurrentAccountName() {
  // Memory may be tight enough that the lookup's buffers cannot be had: that
  // is a failed query like any other.
  try {
    std::vector<char> buffer(1024);
    struct passwd entry {};
    struct passwd* result = nullptr;
    for (;;) {
      const int err = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &result);
      if (err == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
        continue;
      }
      if (err != 0 || result == nullptr || result->pw_name == nullptr) return std::nullopt;
      break;
    }
    std::string name = result->pw_name;
    if (name.size() + 1 > kAccountNameBuffer) return std::nullopt;
    return name;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace platform
