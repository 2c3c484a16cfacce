// UTF-8 and UTF-16 at the Windows edge: the program and the library keep
// names as UTF-8, the system's wide calls take UTF-16.
#pragma once

#include <string>

namespace atlo::text {

// `text` (UTF-8) as UTF-16; invalid bytes become U+FFFD. Throws
// std::bad_alloc.
std::wstring Widen(const std::string& text);

// `text` (UTF-16) as UTF-8; unpaired surrogates become U+FFFD. Throws
// std::bad_alloc.
std::string Narrow(const wchar_t* text, std::size_t size);
inline std::string Narrow(const std::wstring& text) { return Narrow(text.data(), text.size()); }

}  // namespace atlo::text
