// Names as the batch holds them (UTF-8 text; on POSIX the system's bytes,
// unchanged) and as std::filesystem takes them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace atloconv::batch {

inline std::filesystem::path ToPath(std::string_view name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace atloconv::batch
