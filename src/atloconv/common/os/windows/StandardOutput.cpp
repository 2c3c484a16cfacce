#include "common/os/StandardOutput.h"

#include <windows.h>

#include <new>
#include <string>

#include "text/Utf16.h"

namespace atloconv::common::os {

namespace {

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// True when both handles reach the same file. Pipes and consoles have no
// file identity here, so they count as the same only as the same handle.
bool SameFile(HANDLE a, HANDLE b) {
  if (!Usable(a) || !Usable(b)) return false;
  if (a == b) return true;
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  if (GetFileInformationByHandle(a, &ia) == 0 || GetFileInformationByHandle(b, &ib) == 0) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

bool IsNullDevice(HANDLE handle) {
  // NUL is a character device with no file identity; GetFileType tells it
  // apart from a console only by the console mode.
  DWORD mode = 0;
  return GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) == 0;
}

}  // namespace

bool IsStandardOutput(std::intptr_t handle) noexcept {
  const auto output = reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr): a HANDLE is passed so
  return !IsNullDevice(output) && SameFile(output, GetStdHandle(STD_OUTPUT_HANDLE));
}

bool NameIsStandardOutput(const char* name) noexcept {
  std::wstring wide;
  try {
    wide = atlo::text::Widen(name);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // No access asked for: this only looks at the file.
  const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool same = IsStandardOutput(reinterpret_cast<std::intptr_t>(handle));
  CloseHandle(handle);
  return same;
}

bool StandardErrorIsSeparate() noexcept {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  return Usable(error) && !SameFile(error, GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace atloconv::common::os
