/*
 * Judges an existing PNG from its first 26 and last 12 bytes alone, comparing them with the size
 * that the picture's cells call for. Each failed check, and any exception, ends in false, and the
 * caller's byte count is set only on a full match.
 */
#include "batch/PngCheck.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace atloconv::batch {

namespace {

namespace fs = std::filesystem;

// The signature and the IHDR chunk's length, type, width, height, bit depth
// and colour type.
constexpr std::size_t kHeadBytes = 8 + 8 + 10;
constexpr std::array<unsigned char, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The IEND chunk: no contents, then its CRC.
constexpr std::array<unsigned char, 12> kEnd{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// PNG numbers are big-endian: bytes 00 00 02 80 give 640. Each byte is widened before its shift,
// so a first byte of 0x80 or more does not overflow an int.
std::uint32_t Big32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
}

}  // namespace

bool PngLooksWhole(const std::string& output, const PictureSize& size, std::uint64_t& bytes) noexcept {
  if (size.width <= 0 || size.height <= 0) return false;
  try {
    const fs::path path(std::u8string(output.begin(), output.end()));
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return false;
    const std::uint64_t file_bytes = fs::file_size(path, error);
    // At least 38 bytes are needed, which also keeps the seek to the end chunk below from going
    // negative.
    if (error || file_bytes < kHeadBytes + kEnd.size()) return false;
    std::ifstream in(path, std::ios::binary);
    std::array<char, kHeadBytes> head{};
    std::array<char, kEnd.size()> end{};
    if (!in.read(head.data(), head.size()) || !in.seekg(static_cast<std::streamoff>(file_bytes - end.size())) ||
        !in.read(end.data(), end.size())) {
      return false;
    }
    const auto* h = reinterpret_cast<const unsigned char*>(head.data());  // NOLINT(*-reinterpret-cast)
    // A cell is 8 pixels wide and font_height high, so 80 columns make a width of 640.
    const auto width = static_cast<std::uint32_t>(size.width) * 8;
    const auto height = static_cast<std::uint32_t>(size.height) * static_cast<std::uint32_t>(size.font_height);
    const bool whole = std::memcmp(h, kSignature.data(), kSignature.size()) == 0 && Big32(h + 8) == 13 &&
                       std::memcmp(h + 12, "IHDR", 4) == 0 && Big32(h + 16) == width && Big32(h + 20) == height &&
                       h[24] == 4 && h[25] == 3 && std::memcmp(end.data(), kEnd.data(), kEnd.size()) == 0;
    if (whole) bytes = file_bytes;
    return whole;
  } catch (...) {
    return false;  // no memory for the name: converted again
  }
}

}  // namespace atloconv::batch
