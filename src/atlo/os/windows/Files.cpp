// Windows files: unbuffered handles under the streams' own buffers.
#include "os/Files.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

#include "os/SystemError.h"
#include "os/windows/NameCheck.h"
#include "text/Utf16.h"

namespace atlo::os {

namespace {

[[noreturn]] void Fail(const char* op, const std::string& name) {
  ThrowFileError(op, name, static_cast<int>(GetLastError()));
}

// Owns a handle; closing it reports the error to the caller.
class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle& operator=(Handle&&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes the handle; returns false with GetLastError set on failure.
  bool Close() noexcept {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

class InputFile : public ReadSource {
 public:
  InputFile(std::string name, Handle handle) : name_(std::move(name)), handle_(std::move(handle)) {}

  std::size_t ReadSome(std::uint8_t* data, std::size_t size) override {
    const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(handle_.get(), data, want, &got, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF || GetLastError() == ERROR_BROKEN_PIPE) return 0;
      Fail("read", name_);
    }
    return got;
  }

  std::uint64_t Length() override {
    if (GetFileType(handle_.get()) != FILE_TYPE_DISK) return 0;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_.get(), &size)) Fail("read", name_);
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void Close() override {
    if (!handle_.Close()) Fail("read", name_);
  }

 private:
  std::string name_;
  Handle handle_;
};

void WriteAll(HANDLE handle, const std::uint8_t* data, std::size_t size, const std::string& name) {
  while (size != 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, data, chunk, &written, nullptr)) Fail("write", name);
    if (written == 0) ThrowFileError("write", name, ERROR_DISK_FULL);
    data += written;
    size -= written;
  }
}

// An existing device (NUL, say), written in place.
class DirectOutput : public WriteSink {
 public:
  DirectOutput(std::string name, Handle handle, FileSinkHooks* hooks)
      : name_(std::move(name)), handle_(std::move(handle)) {
    if (hooks != nullptr) hooks->Opened(reinterpret_cast<std::intptr_t>(handle_.get()));
  }
  void Write(const std::uint8_t* data, std::size_t size) override { WriteAll(handle_.get(), data, size, name_); }
  void Commit() override {
    if (!handle_.Close()) Fail("close", name_);
  }
  void Abandon() noexcept override { handle_.Close(); }

 private:
  std::string name_;
  Handle handle_;
};

// A new temporary file, shared only for deletion (so that an interruption
// can remove it while it is open), that Commit moves over the target. The
// caller has armed its removal through `hooks`.
class ReplacingOutput : public WriteSink {
 public:
  ReplacingOutput(std::string name, std::wstring target, std::wstring temp, Handle handle, FileSinkHooks* hooks)
      : name_(std::move(name)),
        target_(std::move(target)),
        temp_(std::move(temp)),
        handle_(std::move(handle)),
        hooks_(hooks) {
    if (hooks_ != nullptr) hooks_->Opened(reinterpret_cast<std::intptr_t>(handle_.get()));
  }
  ~ReplacingOutput() override { ReplacingOutput::Abandon(); }
  void Abandon() noexcept override {
    if (!committed_ && !abandoned_) {
      abandoned_ = true;
      handle_.Close();
      DeleteFileW(temp_.c_str());
      if (hooks_ != nullptr) hooks_->Disarm();
    }
  }
  void Write(const std::uint8_t* data, std::size_t size) override { WriteAll(handle_.get(), data, size, name_); }
  void Commit() override {
    // The data must be on the disk before the move makes it the only copy.
    if (!FlushFileBuffers(handle_.get())) Fail("write", name_);
    if (!handle_.Close()) Fail("close", name_);
    if (!MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      Fail("replace", name_);
    }
    committed_ = true;
    if (hooks_ != nullptr) hooks_->Disarm();
  }

 private:
  std::string name_;     // as the caller gave it (UTF-8), for messages
  std::wstring target_;  // the same name for the system
  std::wstring temp_;
  Handle handle_;
  FileSinkHooks* hooks_;
  bool committed_ = false;
  bool abandoned_ = false;
};

// True when `name` names a device or pipe rather than a file: a reserved
// device name (CON, NUL, COM1, ...; "nul.bmp" too where this Windows version
// says so), which the system's own full path shows as \\.\<device>, or an
// existing object that is not a disk file.
bool IsDevice(const std::wstring& name) {
  wchar_t full[16];
  const DWORD length = GetFullPathNameW(name.c_str(), 16, full, nullptr);
  if (length > 4 && length < 16 && std::wstring_view(full, 4) == L"\\\\.\\") return true;
  Handle probe(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return probe.valid() && GetFileType(probe.get()) != FILE_TYPE_DISK;
}

// The temporary file `leaf` in the folder of `name`, as the system's own
// path rules have it: "\out.bmp" is in the current drive's root, "C:out.bmp"
// in drive C's current folder, "\\?\C:\..." keeps its prefix.
std::wstring BesideTarget(const std::wstring& name, const std::wstring& leaf) {
  const std::filesystem::path folder = std::filesystem::path(name).parent_path();
  return folder.empty() ? leaf : (folder / leaf).wstring();
}

}  // namespace

std::unique_ptr<ReadSource> OpenInputFile(const std::string& name) {
  Handle handle(CreateFileW(atlo::text::Widen(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.valid()) Fail("open", name);
  return std::make_unique<InputFile>(name, std::move(handle));
}

std::unique_ptr<WriteSink> CreateOutputFile(const std::string& name, FileSinkHooks* hooks) {
  if (name.empty()) ThrowFileError("create", name, ERROR_PATH_NOT_FOUND);
  // A derived name's missing folders are made first (see OutputMode); one
  // that cannot be made fails the create below. Nothing is staged here.
  if (const auto* mode = dynamic_cast<const OutputMode*>(hooks); mode != nullptr && mode->derived().make_folders) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(std::u8string(name.begin(), name.end())).parent_path(),
                                        ignored);
  }
  const std::wstring target = atlo::text::Widen(name);
  if (const unsigned long error = UnholdableNameError(target); error != 0) {
    ThrowFileError("create", name, static_cast<int>(error));
  }
  // A folder, or a read-only file, cannot be replaced, as with a plain create.
  if (const DWORD attributes = GetFileAttributesW(target.c_str());
      attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    ThrowFileError("create", name, ERROR_ACCESS_DENIED);
  }
  if (IsDevice(target)) {
    Handle handle(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) Fail("create", name);
    return std::make_unique<DirectOutput>(name, std::move(handle), hooks);
  }
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring temp =
        BesideTarget(target, L".atloconv-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64()) + L".tmp");
    const std::string temp_name = atlo::text::Narrow(temp);  // as the hooks take it
    if (hooks != nullptr) hooks->EnterCreate();
    Handle handle(CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD error = GetLastError();
    // Armed before the first byte.
    if (handle.valid() && hooks != nullptr) hooks->ArmRemove(-1, temp_name.c_str());
    if (hooks != nullptr) hooks->LeaveCreate();
    if (handle.valid()) {
      try {
        return std::make_unique<ReplacingOutput>(name, target, temp, std::move(handle), hooks);
      } catch (...) {
        handle.Close();
        DeleteFileW(temp.c_str());
        if (hooks != nullptr) hooks->Disarm();
        throw;
      }
    }
    SetLastError(error);
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) Fail("create", name);
  }
  Fail("create", name);
}

}  // namespace atlo::os
