#include "common/os/Account.h"

#include <windows.h>

#include <cstring>

namespace atloconv::common::os {

bool CurrentAccountName(char (&name)[kAccountNameBuffer]) noexcept {
  // The wide name, in UTF-8 like every other text the program prints; a name
  // whose UTF-8 form does not fit the buffer counts as no name.
  wchar_t wide[kAccountNameBuffer];
  DWORD size = kAccountNameBuffer;
  if (GetUserNameW(wide, &size) == 0) return false;
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, static_cast<int>(kAccountNameBuffer), nullptr, nullptr);
  return bytes > 0;
}

}  // namespace atloconv::common::os
