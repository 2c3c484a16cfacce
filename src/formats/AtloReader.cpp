// Reads an Atlo file: an 11-byte header, then the palette, font and image
// blocks that the header announces. Every field is tested as it is met and
// stored as soon as its test has passed; every buffer belongs to the image
// from the moment it is allocated, so the Reset after a failure frees exactly
// what was allocated.
#include "formats/AtloReader.h"

#include <cstring>
#include <new>
#include <optional>

#include "formats/BmpWriter.h"
#include "formats/Guarded.h"
#include "io/InputStream.h"

namespace atlo::formats {

namespace {

constexpr std::uint8_t kAtloId[5] = {'A', 'T', 'L', 'O', 0x1A};
constexpr std::size_t kHeaderSize = 11;
constexpr std::size_t kPaletteSize = 48;
constexpr std::uint8_t kReservedFlags = 0xE0;
constexpr std::uint8_t kMaxComponent = 63;

// Reads exactly `size` bytes or fails as a truncated file.
void ReadExact(io::InputStream& in, void* data, std::size_t size) {
  if (in.Read(data, size) != size) Fail(IDS_ERR_TRUNCATED);
}

// How far the input has been read, 0..100; 100 for an empty input.
std::int32_t PercentRead(const io::InputStream& in, std::uint64_t length) {
  if (length == 0) return 100;
  const std::uint64_t position = in.Position();
  if (position >= length) return 100;
  // position < length <= the size of a file, far below 2^64 / 100.
  return static_cast<std::int32_t>(position * 100 / length);
}

std::uint32_t ScaleComponent(std::uint8_t v) { return static_cast<std::uint32_t>(v) * 255u / 63u; }

// The longest run in the file, a run byte and 64 literal cells, fits the
// stream's buffer, so a Fill for a whole run can succeed.
static_assert(1 + 64 * 2 <= io::InputStream::kBufferSize);

// Decodes the run whose run byte is at `p` (its count is `n`) into the `n`
// cells at `cells`. The whole run must be in memory.
inline void DecodeRun(const std::uint8_t* p, TextCell* cells, std::size_t n) {
  const std::uint8_t run = *p++;
  switch (run >> 6) {
    case RUN_LITERAL:
      std::memcpy(cells, p, 2 * n);
      return;
    case RUN_CHAR:
      for (std::size_t k = 0; k < n; ++k) cells[k] = TextCell{p[0], p[k + 1]};
      return;
    case RUN_ATTR:
      for (std::size_t k = 0; k < n; ++k) cells[k] = TextCell{p[k + 1], p[0]};
      return;
    default: {  // RUN_BOTH
      const TextCell cell{p[0], p[1]};
      for (std::size_t k = 0; k < n; ++k) cells[k] = cell;
      return;
    }
  }
}

// The bytes of a run with run byte `run` and count `n`, the run byte
// included: at most 1 + 64 x 2.
constexpr std::size_t RunSize(std::uint8_t run, std::size_t n) {
  switch (run >> 6) {
    case RUN_LITERAL:
      return 1 + 2 * n;
    case RUN_BOTH:
      return 1 + 2;
    default:
      return 1 + 1 + n;
  }
}

// Decodes one run-length coded row of `width` cells into `row`. Every run
// is decoded the same way, in place in the stream's buffer: its run byte
// must be there, then it must not pass the row's end, then its whole data
// must be there. When the buffer runs out before a run does, it is filled
// with at least that run (a Fill that comes up short means the file ends
// inside the run) and decoding goes on. The buffered bytes are walked with a
// local pointer: the cell stores could alias the stream's own counters.
void DecodeRow(io::InputStream& in, TextCell* row, std::int32_t width) {
  std::int32_t x = 0;
  std::size_t need = 1;  // bytes the next run needs buffered: its run byte
  while (x < width) {
    if (in.Available() < need && in.Fill(need) < need) Fail(IDS_ERR_TRUNCATED);
    const std::uint8_t* const start = in.Data();
    const std::uint8_t* const end = start + in.Available();
    const std::uint8_t* p = start;
    need = 1;
    while (x < width && p != end) {
      const std::int32_t n = (*p & 0x3F) + 1;
      if (n > width - x) Fail(IDS_ERR_LINE_OVERRUN);
      const std::size_t size = RunSize(*p, static_cast<std::size_t>(n));
      if (size > static_cast<std::size_t>(end - p)) {
        need = size;
        break;
      }
      DecodeRun(p, row + x, static_cast<std::size_t>(n));
      p += size;
      x += n;
    }
    in.Skip(static_cast<std::size_t>(p - start));
  }
}

void ReadAtlo(CAtloImage& image, ReadSource& source, const Reporter& report) {
  report.Stage("Open", 0);
  source.Open();
  io::InputStream in(source);
  const std::uint64_t length = in.Length();
  report.Text("Header");

  std::uint8_t header[kHeaderSize];
  const std::size_t got = in.Read(header, sizeof header);
  if (report.active()) report.Percent(PercentRead(in, length));
  if (got < sizeof kAtloId || std::memcmp(header, kAtloId, sizeof kAtloId) != 0) Fail(IDS_ERR_ID_MISMATCH);
  if (got < kHeaderSize) Fail(IDS_ERR_TRUNCATED);

  const std::int32_t width = header[5] | (header[6] << 8);
  const std::int32_t height = header[7] | (header[8] << 8);
  if ((width == 0) != (height == 0)) Fail(IDS_ERR_DIMENSIONS);
  image.m_nWidth = width;
  image.m_nHeight = height;

  const std::uint8_t font_height = header[9];
  if (font_height == 0 || font_height > 32) Fail(IDS_ERR_FONT_SIZE);
  image.m_nFontHeight = font_height;

  const std::uint8_t flags = header[10];
  if ((flags & kReservedFlags) != 0) Fail(IDS_ERR_FLAGS);
  const bool has_palette = (flags & FLAG_PALETTE) != 0;
  const bool has_font = (flags & FLAG_FONT) != 0;
  const bool compressed = (flags & FLAG_COMPRESSED) != 0;
  image.m_bBlink = (flags & FLAG_NO_BLINK) == 0;
  image.m_b512Chars = (flags & FLAG_512_CHARS) != 0;

  if (!has_font) {
    if (image.m_nFontHeight != 16) Fail(IDS_ERR_FONT_HEIGHT_NEEDS_FONT);
    if (image.m_b512Chars) Fail(IDS_ERR_512_NEEDS_FONT);
  }

  if (has_palette) {
    image.m_bDefaultPalette = false;
    report.Text("Palette");
    std::uint8_t palette[kPaletteSize];
    ReadExact(in, palette, sizeof palette);
    if (report.active()) report.Percent(PercentRead(in, length));
    for (std::size_t i = 0; i < 16; ++i) {
      report.Count(static_cast<std::int32_t>(i + 1), 16);
      const std::uint8_t* rgb = palette + 3 * i;
      if (rgb[0] > kMaxComponent || rgb[1] > kMaxComponent || rgb[2] > kMaxComponent) Fail(IDS_ERR_PALETTE_VALUE);
      image.m_Palette[i] = ScaleComponent(rgb[0]) | ScaleComponent(rgb[1]) << 8 | ScaleComponent(rgb[2]) << 16;
    }
  }

  if (has_font) {
    report.Text("Font");
    image.m_bDefaultFont = false;
    const std::size_t size = std::size_t{font_height} * (image.m_b512Chars ? 512u : 256u);
    std::uint8_t* font = image.m_pFont.Allocate(size);
    ReadExact(in, font, size);
    if (report.active()) report.Percent(PercentRead(in, length));
  }

  if (width != 0) {
    report.Text(compressed ? "Image (compressed)" : "Image");
    // A picture that no BMP can hold is still read and checked row by row,
    // so that the load reports what it would for any picture, but its cells
    // go through one reused row and are not kept: whatever the header
    // claims, such a file costs the memory of one row (see CAtloImage).
    const bool keep = FitsBmp(width, height, font_height);
    const auto cells = static_cast<std::size_t>(width);
    std::unique_ptr<TextCell[]> scratch;
    if (keep) {
      image.m_Rows.resize(static_cast<std::size_t>(height));
    } else {
      scratch = std::make_unique_for_overwrite<TextCell[]>(cells);
    }
    for (std::int32_t r = 0; r < height; ++r) {
      report.Count(r + 1, height);
      TextCell* row = scratch.get();
      if (keep) {
        auto& kept = image.m_Rows[static_cast<std::size_t>(r)];
        kept = std::make_unique_for_overwrite<TextCell[]>(cells);
        row = kept.get();
      }
      if (compressed) {
        DecodeRow(in, row, width);
      } else {
        ReadExact(in, row, cells * sizeof(TextCell));
      }
      if (report.active()) report.Percent(PercentRead(in, length));
    }
  }

  report.Stage("Close", 100);
  in.Close();
}

}  // namespace

bool LoadAtlo(CAtloImage& image, ReadSource& source, ProgressProc progress) noexcept {
  const Reporter report(image, progress);
  SetStatus(image, IDS_OK);
  image.Reset();
  return RunGuarded(image, report, IDS_ERR_OUT_OF_MEMORY, [&] {
    // Closes the source on every path; the first failure is the one kept.
    struct Closer {
      ReadSource& source;
      bool armed = true;
      ~Closer() {
        if (!armed) return;
        try {
          source.Close();
        } catch (...) {  // NOLINT(bugprone-empty-catch): a failure is being reported already
        }
      }
    } closer{source};
    ReadAtlo(image, source, report);
    closer.armed = false;
  });
}

}  // namespace atlo::formats

namespace atlo {

bool CAtloImage::Load(ReadSource& source, ProgressProc progress) noexcept {
  return formats::LoadAtlo(*this, source, progress);
}

bool CAtloImage::Load(const char* name, ProgressProc progress) noexcept {
  std::optional<FileSource> source;
  try {
    source.emplace(name != nullptr ? name : "");
  } catch (const std::bad_alloc&) {
    Reset();
    formats::SetStatus(*this, IDS_ERR_OUT_OF_MEMORY);
    return false;
  }
  return formats::LoadAtlo(*this, *source, progress);
}

}  // namespace atlo
