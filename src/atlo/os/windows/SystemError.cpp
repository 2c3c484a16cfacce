#include "os/SystemError.h"

#include <windows.h>

#include "text/Utf16.h"

namespace atlo::os {

std::string SystemErrorText(int code) {
  // The wide text, turned into UTF-8 like every name in the messages: the
  // narrow one would be in the ANSI code page.
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason =
      length != 0 && text != nullptr ? atlo::text::Narrow(text, length) : "Unknown error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // The system's texts end in a full stop and a line end; the description
  // adds its own full stop.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) reason.pop_back();
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
}

}  // namespace atlo::os
