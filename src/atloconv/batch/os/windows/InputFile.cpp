/*
 * Opens a batch input through one Win32 handle and checks that handle before a byte is read. The
 * length and modification time come from the same look, so Length and modified answer without
 * asking the system again. TimeOf and SetModified convert in opposite directions, so a time read
 * here is written back unchanged.
 */
#include "batch/os/InputFile.h"

#include <windows.h>

#include "os/StagedOutput.h"
#include "text/Utf16.h"

namespace atloconv::batch::os {

namespace {

Failure OpenFailure(DWORD code, const char* reason = nullptr) {
  Failure failure;
  failure.id = atlo::IDS_ERR_FILE;
  failure.operation = "open";
  failure.system_error = static_cast<int>(code);
  failure.reason = reason != nullptr ? std::string(reason) : atlo::os::SystemErrorText(static_cast<int>(code));
  return failure;
}

// A FILETIME counts 100-nanosecond ticks from 1601, and the seconds keep that start: 25,000,003
// ticks give 2 seconds and 500,000,300 nanoseconds. Compare such times only with others made here.
FileTime TimeOf(const FILETIME& time) {
  const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return {static_cast<std::int64_t>(ticks / 10000000), static_cast<std::int64_t>(ticks % 10000000) * 100};
}

HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& name, const FileIdentity& expected, bool follow,
                                           Failure& failure) {
  // Without `follow` a link is opened as itself; its reparse attribute then gets it refused below
  // as not regular.
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE file = CreateFileW(atlo::text::Widen(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failure = OpenFailure(GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const char* refused = nullptr;
  DWORD code = 0;
  if (!GetFileInformationByHandle(file, &info)) {
    // Taken before CloseHandle, which may change the last error.
    code = GetLastError();
  } else if (GetFileType(file) != FILE_TYPE_DISK ||
             (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    refused = kNotRegular;
  } else if (expected.known &&
             (expected.device != info.dwVolumeSerialNumber ||
              expected.node != ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow))) {
    // Needs an expected identity that is known. The Windows folder code leaves a file's not known,
    // so an input it found is taken by its name.
    refused = kChanged;
  }
  if (refused != nullptr || code != 0) {
    CloseHandle(file);
    failure = OpenFailure(code, refused);
    return nullptr;
  }
  // The size comes in two 32-bit halves: high 1 and low 5 make 4,294,967,301 bytes. The high half
  // must be widened before the shift.
  const std::uint64_t length = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return std::unique_ptr<InputFile>(
      new InputFile(name, reinterpret_cast<std::intptr_t>(file), length, TimeOf(info.ftLastWriteTime)));
}

InputFile::~InputFile() { CloseHandle(HandleOf(handle_)); }

void InputFile::Open() {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(HandleOf(handle_), start, nullptr, FILE_BEGIN)) {
    atlo::os::ThrowSystemFileError("read", name_, static_cast<int>(GetLastError()));
  }
}

std::size_t InputFile::ReadSome(std::uint8_t* data, std::size_t size) {
  // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB and the caller must read on.
  // Cast unclamped, a size of 4 GiB would become 0 and look like the end of the file.
  const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(HandleOf(handle_), data, want, &got, nullptr)) {
    atlo::os::ThrowSystemFileError("read", name_, static_cast<int>(GetLastError()));
  }
  return got;
}

std::uint64_t InputFile::Length() { return length_; }

bool ModifiedOf(const std::string& name, FileTime& modified) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(atlo::text::Widen(name).c_str(), GetFileExInfoStandard, &data)) return false;
  modified = TimeOf(data.ftLastWriteTime);
  return true;
}

bool LookAtOutput(const std::string& name, std::uint64_t& size, FileTime& modified) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(atlo::text::Widen(name).c_str(), GetFileExInfoStandard, &data)) return false;
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
  size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  modified = TimeOf(data.ftLastWriteTime);
  return true;
}

bool SetModified(std::intptr_t handle, const FileTime& modified) noexcept {
  // A pipe or a console has no time to set and counts as done.
  if (GetFileType(HandleOf(handle)) != FILE_TYPE_DISK) return true;
  // TimeOf reversed: 2 seconds and 500,000,300 nanoseconds make 20,000,000 + 5,000,003 =
  // 25,000,003 ticks.
  const auto ticks =
      static_cast<std::uint64_t>(modified.seconds) * 10000000 + static_cast<std::uint64_t>(modified.nanoseconds / 100);
  FILETIME time{};
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  // The two nulls leave the creation and access times as they are.
  return SetFileTime(HandleOf(handle), nullptr, nullptr, &time) != 0;
}

}  // namespace atloconv::batch::os
