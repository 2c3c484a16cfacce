#include "common/os/Account.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace atloconv::common::os {

namespace {

struct FreeDeleter {
  void operator()(char* p) const noexcept { std::free(p); }
};

}  // namespace

bool CurrentAccountName(char (&name)[kAccountNameBuffer]) noexcept {
  // The lookup's scratch memory comes from malloc, whose failure is a failed
  // query: a C++ allocation could end the process when memory is so short
  // that not even an exception can be thrown.
  for (std::size_t size = 4096; size <= (std::size_t{1} << 20); size *= 2) {
    std::unique_ptr<char, FreeDeleter> buffer(static_cast<char*>(std::malloc(size)));
    if (!buffer) return false;
    struct passwd entry {};
    struct passwd* result = nullptr;
    const int err = ::getpwuid_r(::geteuid(), &entry, buffer.get(), size, &result);
    if (err == ERANGE) continue;
    if (err != 0 || result == nullptr || result->pw_name == nullptr) return false;
    const std::size_t length = std::strlen(result->pw_name);
    if (length + 1 > kAccountNameBuffer) return false;
    std::memcpy(name, result->pw_name, length + 1);
    return true;
  }
  return false;
}

}  // namespace atloconv::common::os
