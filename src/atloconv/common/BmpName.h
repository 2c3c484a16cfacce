// How both programs name a BMP they are not given a name for: the whole
// input name with ".BMP" appended, in upper case whatever the input's case
// (and the batch a PNG, with ".PNG").
#pragma once

#include <string>
#include <string_view>

namespace atloconv::common {

inline constexpr std::string_view kBmpSuffix = ".BMP";
inline constexpr std::string_view kPngSuffix = ".PNG";

// `input` with `suffix` appended. Throws std::bad_alloc.
inline std::string OutputNameOf(std::string_view input, std::string_view suffix = kBmpSuffix) {
  std::string name;
  name.reserve(input.size() + suffix.size());
  name.append(input);
  name.append(suffix);
  return name;
}

}  // namespace atloconv::common
