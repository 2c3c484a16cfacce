#include "batch/pack/PackName.h"

#include <array>

namespace atloconv::batch::pack {

namespace {

bool EndsWithFolded(std::string_view text, std::string_view lower_suffix) noexcept {
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view end = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_suffix[i]) return false;
  }
  return true;
}

bool HasControl(std::string_view name) noexcept {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::size_t PackExtension(std::string_view leaf) noexcept {
  // Longest first, so that ".tar.gz" is not taken for a bare ".gz".
  static constexpr std::array<std::string_view, 11> kExtensions = {
      ".tar.bz2", ".tar.zst", ".tar.gz", ".tar.xz", ".tbz2", ".tzst", ".zip", ".tar", ".tgz", ".txz", ".7z"};
  for (const std::string_view extension : kExtensions) {
    // A leaf that is the extension alone names no pack: its folder would have no name.
    if (leaf.size() > extension.size() && EndsWithFolded(leaf, extension)) return extension.size();
  }
  return 0;
}

std::string CleanMemberName(std::string_view name, std::string& refusal) {
  refusal.clear();
  if (HasControl(name)) {
    refusal = "its name holds a control character";
    return {};
  }
  if (!name.empty() && (name.front() == '/' || name.front() == '\\')) {
    refusal = "its name is an absolute path";
    return {};
  }
  std::string clean;
  clean.reserve(name.size());
  while (!name.empty()) {
    const std::size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      refusal = "its name has a \"..\" component";
      return {};
    }
    if (!clean.empty()) clean += '/';
    clean.append(part);
  }
  if (clean.empty()) refusal = "it has no name";
  return clean;
}

}  // namespace atloconv::batch::pack
