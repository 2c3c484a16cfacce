/*
 * Converts with two system calls each way, one to measure and one to fill a string of that size.
 */
#include "text/Utf16.h"

#include <windows.h>

#include <climits>

namespace atlo::text {

std::wstring Widen(const std::string& text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  // Passing the length instead of -1 keeps a terminating NUL out of the count.
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), wide);
  return out;
}

std::string Narrow(const wchar_t* text, std::size_t size) {
  // The call rejects length 0 and takes its length as an int.
  if (size == 0 || size > INT_MAX) return {};
  const int count = static_cast<int>(size);
  // U+20AC, for example, is one unit but gives 3 bytes.
  const int narrow = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(narrow), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, count, out.data(), narrow, nullptr, nullptr);
  return out;
}

}  // namespace atlo::text
