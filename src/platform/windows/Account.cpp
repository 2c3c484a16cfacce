#include "platform/Account.h"

#include <windows.h>

namespace platform {

std::optional<std::string> CurrentAccountName() {
  char name[kAccountNameBuffer];
  DWORD size = sizeof name;
  if (!GetUserNameA(name, &size)) return std::nullopt;
  return std::string(name);
}

}  // namespace platform
