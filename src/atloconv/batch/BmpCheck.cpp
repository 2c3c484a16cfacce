#include "batch/BmpCheck.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace atloconv::batch {

namespace {

namespace fs = std::filesystem;

// The file header and the start of the information header: the magic, the
// file's size, the reserved field, the pixels' offset (118), the
// information header's size (40), the width and height in pixels, one plane
// and 4 bits per pixel.
constexpr std::size_t kCheckedBytes = 30;
constexpr std::uint32_t kPixelOffset = 118;
constexpr std::uint32_t kInfoHeaderSize = 40;

using Header = std::array<char, kCheckedBytes>;

void Put(Header& header, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) header[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

Header Expected(const PictureSize& size) {
  Header header{};
  header[0] = 'B';
  header[1] = 'M';
  Put(header, 2, static_cast<std::uint32_t>(size.bmp_bytes), 4);
  Put(header, 10, kPixelOffset, 4);
  Put(header, 14, kInfoHeaderSize, 4);
  Put(header, 18, static_cast<std::uint32_t>(size.width) * 8, 4);
  Put(header, 22, static_cast<std::uint32_t>(size.height) * static_cast<std::uint32_t>(size.font_height), 4);
  Put(header, 26, 1, 2);
  Put(header, 28, 4, 2);
  return header;
}

}  // namespace

bool BmpLooksWhole(const std::string& output, const PictureSize& size) noexcept {
  if (size.bmp_bytes < kCheckedBytes) return false;
  try {
    const fs::path path(std::u8string(output.begin(), output.end()));
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)) || fs::file_size(path, error) != size.bmp_bytes ||
        error) {
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    Header header{};
    return in.read(header.data(), header.size()) && header == Expected(size);
  } catch (...) {
    return false;  // no memory for the name: converted again
  }
}

}  // namespace atloconv::batch
