// Writes the picture as an uncompressed 4-bit BMP, bottom scan line first,
// one scan line at a time through one reused buffer.
#include "formats/BmpWriter.h"

#include <algorithm>
#include <new>
#include <optional>

#include "formats/Guarded.h"
#include "formats/ScanLines.h"
#include "io/OutputStream.h"

namespace atlo::formats {

namespace {

constexpr std::uint32_t kPixelsPerMeter = 2835;  // 72 dots per inch
static_assert(std::size_t{bmp_layout::kBytesPerCellLine} * kMaxCells <= io::OutputStream::kBufferSize,
              "a scan line must fit the output buffer");

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v & 0xFFFFu);
  Put16(p + 2, v >> 16);
}

using namespace bmp_layout;

// The kPixelOffset bytes of file header, information header and colour
// table of `image`, which must fit a BMP (FitsBmp): then no size below
// overflows 32 bits.
void BuildBmpHeader(const CAtloImage& image, std::uint8_t (&header)[kPixelOffset]) {
  const auto width = static_cast<std::uint32_t>(image.m_nWidth);
  const auto lines = static_cast<std::uint32_t>(image.m_nHeight) * static_cast<std::uint32_t>(image.m_nFontHeight);
  const std::uint32_t pixel_bytes = kBytesPerCellLine * width * lines;
  std::uint8_t* p = header;
  p[kMagicAt] = 'B';
  p[kMagicAt + 1] = 'M';
  Put32(p + kFileSizeAt, kPixelOffset + pixel_bytes);
  Put32(p + kReservedAt, 0);
  Put32(p + kDataOffsetAt, kPixelOffset);
  Put32(p + kInfoSizeAt, kInfoHeaderSize);
  Put32(p + kPixelWidthAt, 8 * width);
  Put32(p + kPixelHeightAt, lines);
  Put16(p + kPlanesAt, 1);
  Put16(p + kBitsPerPixelAt, kBitsPerPixel);
  Put32(p + kCompressionAt, 0);
  Put32(p + kImageSizeAt, pixel_bytes);
  Put32(p + kXPixelsPerMeterAt, kPixelsPerMeter);
  Put32(p + kYPixelsPerMeterAt, kPixelsPerMeter);
  Put32(p + kColoursUsedAt, kColours);
  Put32(p + kColoursImportantAt, kColours);
  for (std::size_t i = 0; i < kColours; ++i) {
    const std::uint32_t colour = image.m_Palette[i];
    std::uint8_t* entry = p + kColourTableAt + kColourEntrySize * i;
    entry[0] = static_cast<std::uint8_t>(colour >> 16);  // blue
    entry[1] = static_cast<std::uint8_t>(colour >> 8);   // green
    entry[2] = static_cast<std::uint8_t>(colour);        // red
    entry[3] = 0;
  }
}

void WriteBmp(CAtloImage& image, WriteSink& sink, const Reporter& report, ScanLines& lines) {
  const std::int32_t height = image.m_nHeight;
  const std::int32_t font_height = image.m_nFontHeight;
  const std::int32_t total = height * font_height;

  // The buffer comes before the output is opened: a file written in place
  // is emptied at Open, so a refusal for memory must come first. It is no
  // larger than the BMP, so that a small picture takes no more memory than
  // it needs (a quarter megabyte is a mapping of its own to most allocators).
  const std::size_t bmp_size = kPixelOffset + lines.LineBytes() * static_cast<std::size_t>(total);
  io::OutputStream out(sink, std::min(bmp_size, io::OutputStream::kBufferSize));
  report.Stage("Create", 0);
  sink.Open();
  report.Text("Header");
  std::uint8_t header[kPixelOffset];
  BuildBmpHeader(image, header);
  out.Write(header, sizeof header);
  report.Percent(5);
  report.Text("Image");

  std::int32_t n = 0;
  for (std::int32_t r = height - 1; r >= 0; --r) {
    lines.LayOut(static_cast<std::size_t>(r));
    for (std::int32_t s = font_height - 1; s >= 0; --s) {
      ++n;
      report.Count(n, total);
      // Drawn straight into the stream's buffer: a scan line (at most 4 x
      // 65,535 bytes) always fits it.
      lines.Draw(static_cast<std::size_t>(s), out.Append(lines.LineBytes()));
      report.Percent(static_cast<std::int32_t>(5 + (std::int64_t{95} * (n - 1)) / total));
    }
  }

  report.Stage("Close", 100);
  out.Close();
}

}  // namespace

bool Consistent(const CAtloImage& image) noexcept {
  if (image.m_nWidth > kMaxCells || image.m_nHeight <= 0 || image.m_nHeight > kMaxCells) return false;
  if (image.m_Rows.size() != static_cast<std::size_t>(image.m_nHeight)) return false;
  for (const auto& row : image.m_Rows) {
    if (!row) return false;
  }
  if (image.m_nFontHeight < 1 || image.m_nFontHeight > kMaxFontHeight) return false;
  const auto glyphs = static_cast<std::size_t>(GlyphCount(image.m_b512Chars));
  return image.m_pFont.get() != nullptr &&
         image.m_pFont.size() >= glyphs * static_cast<std::size_t>(image.m_nFontHeight);
}

unsigned SaveRefusal(const CAtloImage& image) noexcept {
  if (image.m_nWidth <= 0) return IDS_ERR_NO_IMAGE;
  // Before the consistency check: a picture too large to save is loaded
  // without its rows (see CAtloImage), and the reason to give is its size.
  if (!FitsBmp(image.m_nWidth, image.m_nHeight, image.m_nFontHeight)) return IDS_ERR_BMP_TOO_LARGE;
  if (!Consistent(image)) return IDS_ERR_IMAGE_INCONSISTENT;
  return IDS_OK;
}

bool SaveBmp(CAtloImage& image, WriteSink& sink, const CallOptions& options) noexcept {
  if (options.failure != nullptr) *options.failure = FailureParts{};
  if (const unsigned refusal = SaveRefusal(image); refusal != IDS_OK) {
    SetStatus(image, refusal);
    return false;
  }

  std::unique_ptr<ScanLines> lines;
  try {
    lines = std::make_unique<ScanLines>(image);
  } catch (const std::bad_alloc&) {
    SetStatus(image, IDS_ERR_SAVE_OUT_OF_MEMORY);
    return false;
  }

  SetStatus(image, IDS_OK);
  const Reporter report(image, options);
  const bool saved = RunGuarded(image, report, IDS_ERR_SAVE_OUT_OF_MEMORY, options.failure,
                                [&] { WriteBmp(image, sink, report, *lines); });
  // The stream abandons the sink when a failure unwinds it; a failure before
  // the stream existed (at Open, say) leaves that to here.
  if (!saved) sink.Abandon();
  return saved;
}

}  // namespace atlo::formats

namespace atlo {

bool SaveBmp(CAtloImage& image, WriteSink& sink, const CallOptions& options) noexcept {
  return formats::SaveBmp(image, sink, options);
}

std::uint64_t BmpSize(const CAtloImage& image) noexcept {
  if (formats::SaveRefusal(image) != IDS_OK) return 0;
  return formats::BmpBytes(image.m_nWidth, image.m_nHeight, image.m_nFontHeight);
}

bool CAtloImage::SaveBmp(WriteSink& sink, ProgressProc progress) noexcept {
  CallOptions options;
  options.progress = progress;
  return formats::SaveBmp(*this, sink, options);
}

bool CAtloImage::SaveBmp(const char* name, ProgressProc progress) noexcept {
  std::optional<FileSink> sink;
  try {
    sink.emplace(name != nullptr ? name : "");
  } catch (const std::bad_alloc&) {
    formats::SetStatus(*this, IDS_ERR_SAVE_OUT_OF_MEMORY);
    return false;
  }
  return SaveBmp(*sink, progress);
}

}  // namespace atlo
