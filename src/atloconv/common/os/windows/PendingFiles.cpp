#include "common/os/PendingFiles.h"

#include <windows.h>

namespace atloconv::common::os {

void RemovePendingFile(int /*folder*/, const char* name) noexcept {
  // A name of n UTF-8 bytes is at most n UTF-16 units. The handler's thread is the system's,
  // with a stack of its usual size.
  wchar_t wide[kPendingNameMax + 1];
  if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, static_cast<int>(kPendingNameMax + 1)) == 0) {
    return;
  }
  // The temporary file is open with delete sharing: it goes when the process
  // closes its handle at exit.
  DeleteFileW(wide);
}

void EmptyPendingFile(int /*descriptor*/) noexcept {}

}  // namespace atloconv::common::os
