/*
 * Fetches the Windows user name, failing when it outgrows the buffer.
 */
#include "platform/Account.h"

#include <windows.h>

namespace platform {

bool CurrentAccountName(char (&name)[kAccountNameBuffer]) noexcept {
  DWORD size = kAccountNameBuffer;
  return GetUserNameA(name, &size) != 0;
}

}  // namespace platform
