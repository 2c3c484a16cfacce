// Loads arbitrary bytes as an Atlo file, through a source that serves them
// a few at a time, and when that succeeds and the picture is not too large,
// saves it as a BMP in memory. Checks the BMP's size fields against the
// picture, and one text row against the reference renderer, every row
// layout with every kernel, and the caller's pixels (RenderPixels). Small
// pictures, and a share of the others that the input chooses, are checked
// whole that way (and saved as a PNG too, where the build has PNG output),
// and their load in short reads against a load of the whole input at once.
// Any crash, sanitizer report or failed check is a finding.
//
// The input's last byte is also its options (see OptionByte):
//   bits 0-3  the most a read of the source delivers (kChunks): five in eight
//             inputs arrive whole, the others in short reads;
//   bits 4-7  all set: check the whole picture (kMaxCheckedCellLines).
// The second-last byte chooses the scan line whose pixels, and whose text
// row's layouts and kernels, are checked alone; the third-last how many
// cells (up to 63) to crop from the picture's right edge.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "Checks.h"
#include "ChunkedSource.h"
#include "FuzzInput.h"
#include "formats/BmpWriter.h"

using namespace atlo;
using fuzzing::Check;

namespace {

// Pictures up to this many cell lines (4 BMP bytes each) are saved, larger
// ones only loaded: 256 KiB of pixels, so that the largest saves also drain
// the output stream's buffer before its close. Every size costs the same
// code; larger ones would only cost time.
constexpr std::uint64_t kMaxSavedCellLines = std::uint64_t{1} << 16;
// Pictures up to this many cell lines are always checked against the
// reference (which costs some twenty saves), others when the input says so.
constexpr std::uint64_t kMaxAlwaysCheckedCellLines = 256;
// Pictures up to this many are checked whole when the input says so; larger
// ones have a row of their choice checked.
constexpr std::uint64_t kMaxCheckedCellLines = 16384;

constexpr std::size_t kWhole = static_cast<std::size_t>(-1);
constexpr std::array<std::size_t, 16> kChunks = {kWhole, kWhole, kWhole, kWhole, kWhole, kWhole, kWhole, kWhole,
                                                 kWhole, kWhole, 1,      2,      7,      61,     509,    4093};

void Ignore(CAtloImage*, std::uint32_t, std::int32_t, const char*, std::int32_t, std::int32_t) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t options = fuzzing::OptionByte(data, size, 0);
  const std::size_t chunk = kChunks[options & 15u];
  const bool check_all = (options >> 4) == 15;

  CAtloImage image;
  fuzzing::ChunkedSource source(data, size, chunk);
  const bool loaded = image.Load(source, Ignore);
  const auto cell_lines = static_cast<std::uint64_t>(image.m_nWidth) * static_cast<std::uint64_t>(image.m_nHeight) *
                          static_cast<std::uint64_t>(image.m_nFontHeight);
  if (!loaded) {
    Check(image.m_nWidth == 0 && image.m_Rows.empty() && image.m_bDefaultFont && image.m_bDefaultPalette);
    Check(image.m_strStatus != "OK");
  } else {
    Check((image.m_nWidth == 0) == (image.m_nHeight == 0));
    // A picture too large for any BMP keeps no cells.
    const bool fits = formats::FitsBmp(image.m_nWidth, image.m_nHeight, image.m_nFontHeight);
    Check(image.m_Rows.size() == (fits ? static_cast<std::size_t>(image.m_nHeight) : 0));
  }

  const bool checked = cell_lines <= kMaxAlwaysCheckedCellLines || (check_all && cell_lines <= kMaxCheckedCellLines);
  if (checked && chunk != kWhole) {
    // Short reads change nothing.
    CAtloImage whole;
    MemorySource all(data, size);
    whole.Load(all, Ignore);
    fuzzing::CheckSameLoad(image, whole);
  }
  if (!loaded || cell_lines == 0 || cell_lines > kMaxSavedCellLines) return 0;

  // A file of another width is rarely valid, so the fuzzer seldom makes
  // one: the picture is cropped to a width the input chooses instead, which
  // puts every kernel's edges within its reach. A caller may set the width
  // as well; each row keeps at least that many cells.
  const auto crop = static_cast<std::int32_t>(fuzzing::OptionByte(data, size, 2) % std::min(image.m_nWidth, 64));
  image.m_nWidth -= crop;

  MemorySink sink;
  Check(image.SaveBmp(sink, Ignore));
  fuzzing::CheckBmpSizes(image, sink.bytes());
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  if (checked) {
    fuzzing::CheckAgainstReference(image, sink.bytes());
    fuzzing::CheckPixels(image, 0, image.m_Rows.size() * font_height);
    if (PngSupported()) {
      MemorySink png;
      Check(SavePng(image, png, CallOptions{}, PNG_LEVEL_FAST));
      Check(png.bytes().size() > 8 + 25 + 60 + 12);  // signature, IHDR, PLTE, IEND and some IDAT
    }
  } else {
    const std::size_t line = fuzzing::OptionByte(data, size, 1) % (image.m_Rows.size() * font_height);
    fuzzing::CheckRowAgainstReference(image, sink.bytes(), line / font_height);
    fuzzing::CheckPixels(image, line, 1);
  }
  return 0;
}
