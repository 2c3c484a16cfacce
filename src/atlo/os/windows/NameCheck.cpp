#include "os/windows/NameCheck.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace atlo::os {

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
// What NTFS, FAT and exFAT allow, for a volume that does not say.
constexpr DWORD kUsualComponentLength = 255;

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// `name` as the system resolves it against the current drive and folder;
// empty when the system cannot.
std::wstring FullPath(const std::wstring& name) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size it needs, with its terminator
  }
}

// The end of the component that starts at `from`.
std::size_t ComponentEnd(std::wstring_view path, std::size_t from) {
  const std::size_t end = path.find(L'\\', from);
  return end == std::wstring_view::npos ? path.size() : end;
}

// Where the first component after the root of the full path `path` starts.
std::size_t RootLength(std::wstring_view path) {
  std::size_t at = 0;
  int parts = 0;  // the components that belong to the root
  if (StartsWith(path, kLongPrefix)) {
    at = kLongPrefix.size();
    const std::wstring_view first = path.substr(at, ComponentEnd(path, at) - at);
    parts = first.size() == 3 && CompareStringOrdinal(first.data(), 3, L"UNC", 3, TRUE) == CSTR_EQUAL ? 3 : 1;
  } else if (StartsWith(path, L"\\\\")) {
    at = 2;
    parts = 2;  // \\server\share
  } else if (path.size() >= 2 && path[1] == L':') {
    return path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
  } else {
    return StartsWith(path, L"\\") ? 1 : 0;
  }
  for (; parts > 0 && at < path.size(); --parts) {
    at = ComponentEnd(path, at);
    if (at < path.size()) ++at;
  }
  return at;
}

bool IsReserved(wchar_t c) {
  return (c >= 1 && c <= 31) || std::wstring_view(L"<>:\"/|?*").find(c) != std::wstring_view::npos;
}

// The longest component the volume of the folder `folder` allows.
DWORD MaxComponentLength(const std::wstring& folder) {
  // Asked through a handle of the folder: asking by the volume's root makes
  // wine read the device of a drive mapped onto "/" and complain on
  // standard error.
  const HANDLE handle = CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kUsualComponentLength;
  DWORD length = 0;
  const BOOL known = GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, &length, nullptr, nullptr, 0);
  CloseHandle(handle);
  return known && length != 0 ? length : kUsualComponentLength;
}

}  // namespace

unsigned long UnholdableNameError(const std::wstring& name) {
  // A long name goes to the file system as it is; any other the system
  // first resolves, as every call that takes a name does.
  const std::wstring path = StartsWith(name, kLongPrefix) ? name : FullPath(name);
  if (path.empty() || StartsWith(path, kDevicePrefix)) return 0;
  const std::size_t root = RootLength(path);
  std::size_t longest = 0;
  std::size_t last = root;  // where the last component starts
  for (std::size_t at = root; at < path.size();) {
    const std::size_t end = ComponentEnd(path, at);
    if (std::any_of(path.begin() + static_cast<std::ptrdiff_t>(at), path.begin() + static_cast<std::ptrdiff_t>(end),
                    IsReserved)) {
      return ERROR_INVALID_NAME;
    }
    longest = std::max(longest, end - at);
    last = at;
    at = end + 1;
  }
  const std::wstring folder = last > root ? path.substr(0, last - 1) : path.substr(0, root);
  return longest > MaxComponentLength(folder) ? ERROR_INVALID_NAME : 0;
}

}  // namespace atlo::os
