// Reads an Atlo file: an 11-byte header, then the palette, font and image
// blocks that the header announces. Every field is tested as it is met and
// stored as soon as its test has passed; every buffer belongs to the image
// from the moment it is allocated, so the Reset after a failure frees exactly
// what was allocated.
#include "formats/AtloReader.h"

#include <cstring>
#include <new>
#include <optional>

#include "formats/AtloLayout.h"
#include "formats/Guarded.h"
#include "formats/ImageLimits.h"
#include "io/InputStream.h"

namespace atlo::formats {

namespace {

using namespace atlo_layout;

// Reads exactly `size` bytes or fails as a truncated file.
void ReadExact(io::InputStream& in, void* data, std::size_t size) {
  if (in.Read(data, size) != size) Fail(IDS_ERR_TRUNCATED);
}

// How far the input has been read, 0..100: the bytes read of the input's
// length when the source knows it; otherwise (a stream, whose length is 0)
// the rows of cells read of the header's `rows`, every row holding the same
// cells, so that a stream's reports move as its cells arrive.
std::int32_t PercentRead(const io::InputStream& in, std::uint64_t length, std::int32_t rows_read = 0,
                         std::int32_t rows = 0) {
  if (length == 0) return rows > 0 ? static_cast<std::int32_t>(std::int64_t{100} * rows_read / rows) : 0;
  const std::uint64_t position = in.Position();
  if (position >= length) return 100;
  // position < length <= the size of a file, far below 2^64 / 100.
  return static_cast<std::int32_t>(position * 100 / length);
}

std::uint32_t ScaleComponent(std::uint8_t v) { return static_cast<std::uint32_t>(v) * 255u / 63u; }

// The longest run in the file, a run byte and kMaxRunCells literal cells,
// fits the stream's buffer, so a Fill for a whole run can succeed.
static_assert(1 + kMaxRunCells * 2 <= io::InputStream::kBufferSize);

// Decodes the run whose run byte is at `p` (its count is `n`) into the `n`
// cells at `cells`. The whole run must be in memory.
inline void DecodeRun(const std::uint8_t* p, TextCell* cells, std::size_t n) {
  const std::uint8_t run = *p++;
  switch (run >> kRunTypeShift) {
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
// included: at most 1 + kMaxRunCells x 2.
constexpr std::size_t RunSize(std::uint8_t run, std::size_t n) {
  switch (run >> kRunTypeShift) {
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
      const std::int32_t n = (*p & kRunCountMask) + 1;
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

// What the header says, checked.
struct Header {
  std::int32_t width;
  std::int32_t height;
  std::int32_t font_height;
  std::uint8_t flags;

  bool has(std::uint8_t flag) const { return (flags & flag) != 0; }
};

std::int32_t Get16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// Checks the header's `got` bytes at `bytes` in the order a reader meets
// its fields, then `limits`: the first rule broken fails.
Header CheckHeader(const std::uint8_t (&bytes)[kHeaderSize], std::size_t got, const Limits& limits) {
  if (got < sizeof kId || std::memcmp(bytes + kIdAt, kId, sizeof kId) != 0) Fail(IDS_ERR_ID_MISMATCH);
  if (got < kHeaderSize) Fail(IDS_ERR_TRUNCATED);
  const Header header{Get16(bytes + kWidthAt), Get16(bytes + kHeightAt), bytes[kFontHeightAt], bytes[kFlagsAt]};
  if ((header.width == 0) != (header.height == 0)) Fail(IDS_ERR_DIMENSIONS);
  if (header.font_height == 0 || header.font_height > kMaxFontHeight) Fail(IDS_ERR_FONT_SIZE);
  if ((header.flags & kReservedFlags) != 0) Fail(IDS_ERR_FLAGS);
  if (!header.has(FLAG_FONT)) {
    if (header.font_height != 16) Fail(IDS_ERR_FONT_HEIGHT_NEEDS_FONT);
    if (header.has(FLAG_512_CHARS)) Fail(IDS_ERR_512_NEEDS_FONT);
  }
  const std::uint64_t cells = std::uint64_t(header.width) * std::uint64_t(header.height);
  if (limits.max_cells != 0 && cells > limits.max_cells) Fail(IDS_ERR_CELL_LIMIT);
  // A picture that no BMP can hold is over every BMP limit, however high:
  // a limit is a promise that what loads can be saved within it.
  if (limits.max_bmp_bytes != 0 && cells != 0 &&
      (!FitsBmp(header.width, header.height, header.font_height) ||
       BmpBytes(header.width, header.height, header.font_height) > limits.max_bmp_bytes)) {
    Fail(IDS_ERR_BMP_LIMIT);
  }
  return header;
}

// The header's fields that the image keeps.
void StoreHeader(CAtloImage& image, const Header& header) {
  image.m_nWidth = header.width;
  image.m_nHeight = header.height;
  image.m_nFontHeight = header.font_height;
  image.m_bBlink = !header.has(FLAG_NO_BLINK);
  image.m_b512Chars = header.has(FLAG_512_CHARS);
}

// A picture that no BMP can hold is still read and checked row by row, so
// that the load reports what it would for any picture, but its cells go
// through one reused row and are not kept: whatever the header claims, such
// a file costs the memory of one row (see CAtloImage).
bool KeepsCells(const Header& header) { return FitsBmp(header.width, header.height, header.font_height); }

// Reads the palette block into the image.
void ReadPalette(CAtloImage& image, io::InputStream& in, const Reporter& report, std::uint64_t length) {
  image.m_bDefaultPalette = false;
  report.Text("Palette");
  std::uint8_t palette[kPaletteSize];
  ReadExact(in, palette, sizeof palette);
  if (report.active()) report.Percent(PercentRead(in, length));
  for (std::size_t i = 0; i < kPaletteColours; ++i) {
    report.Count(static_cast<std::int32_t>(i + 1), static_cast<std::int32_t>(kPaletteColours));
    const std::uint8_t* rgb = palette + 3 * i;
    if (rgb[0] > kMaxComponent || rgb[1] > kMaxComponent || rgb[2] > kMaxComponent) Fail(IDS_ERR_PALETTE_VALUE);
    image.m_Palette[i] = ScaleComponent(rgb[0]) | ScaleComponent(rgb[1]) << 8 | ScaleComponent(rgb[2]) << 16;
  }
}

// Reads the font block into a buffer the image owns.
void ReadFont(CAtloImage& image, io::InputStream& in, const Reporter& report, std::uint64_t length) {
  report.Text("Font");
  image.m_bDefaultFont = false;
  const std::size_t size =
      static_cast<std::size_t>(image.m_nFontHeight) * static_cast<std::size_t>(GlyphCount(image.m_b512Chars));
  std::uint8_t* font = image.m_pFont.Allocate(size);
  ReadExact(in, font, size);
  if (report.active()) report.Percent(PercentRead(in, length));
}

// Reads the rows of cells, keeping them in the image when `keep`.
void ReadRows(CAtloImage& image, io::InputStream& in, const Reporter& report, std::uint64_t length, bool compressed,
              bool keep) {
  const std::int32_t width = image.m_nWidth;
  const std::int32_t height = image.m_nHeight;
  report.Text(compressed ? "Image (compressed)" : "Image");
  const auto cells = static_cast<std::size_t>(width);
  // The table of kept rows grows with the rows read, so that a file that
  // ends long before the height it claims costs only what it holds.
  std::unique_ptr<TextCell[]> scratch;
  if (!keep) scratch = std::make_unique_for_overwrite<TextCell[]>(cells);
  for (std::int32_t r = 0; r < height; ++r) {
    report.Count(r + 1, height);
    TextCell* row = scratch.get();
    if (keep) {
      image.m_Rows.push_back(std::make_unique_for_overwrite<TextCell[]>(cells));
      row = image.m_Rows.back().get();
    }
    if (compressed) {
      DecodeRow(in, row, width);
    } else {
      ReadExact(in, row, cells * sizeof(TextCell));
    }
    if (report.active()) report.Percent(PercentRead(in, length, r + 1, height));
  }
}

void ReadAtlo(CAtloImage& image, ReadSource& source, const Reporter& report, const Limits& limits) {
  report.Stage("Open", 0);
  source.Open();
  io::InputStream in(source);
  const std::uint64_t length = in.Length();
  report.Text("Header");

  std::uint8_t bytes[kHeaderSize];
  const std::size_t got = in.Read(bytes, sizeof bytes);
  // An input that ended within the header has been read whole.
  if (report.active()) report.Percent(got < sizeof bytes ? 100 : PercentRead(in, length));
  const Header header = CheckHeader(bytes, got, limits);
  StoreHeader(image, header);

  if (header.has(FLAG_PALETTE)) ReadPalette(image, in, report, length);
  if (header.has(FLAG_FONT)) ReadFont(image, in, report, length);
  if (header.width != 0) ReadRows(image, in, report, length, header.has(FLAG_COMPRESSED), KeepsCells(header));

  report.Stage("Close", 100);
  in.Close();
}

// Closes `source` on every path out of a read; the first failure is the one
// kept.
class Closer {
 public:
  explicit Closer(ReadSource& source) noexcept : source_(source) {}
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer() {
    if (!armed_) return;
    try {
      source_.Close();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a failure is being reported already
    }
  }
  void Disarm() noexcept { armed_ = false; }

 private:
  ReadSource& source_;
  bool armed_ = true;
};

// Reads up to kHeaderSize bytes straight from `source` (no buffer: a probe
// reads only what it needs); fewer only at its end.
std::size_t ReadHeaderBytes(ReadSource& source, std::uint8_t (&bytes)[kHeaderSize]) {
  std::size_t got = 0;
  while (got < kHeaderSize) {
    const std::size_t n = source.ReadSome(bytes + got, kHeaderSize - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

ProbeInfo InfoOf(const Header& header) {
  ProbeInfo info;
  info.width = header.width;
  info.height = header.height;
  info.font_height = header.font_height;
  info.glyphs = GlyphCount(header.has(FLAG_512_CHARS));
  info.flags = header.flags;
  const bool cells = header.width != 0;
  info.fits_bmp = cells && KeepsCells(header);
  info.bmp_bytes = cells ? BmpBytes(header.width, header.height, header.font_height) : 0;
  const std::uint64_t row_bytes = std::uint64_t(header.width) * sizeof(TextCell);
  info.cell_bytes = KeepsCells(header) ? row_bytes * std::uint64_t(header.height) : row_bytes;
  return info;
}

}  // namespace

bool LoadAtlo(CAtloImage& image, ReadSource& source, const CallOptions& options) noexcept {
  const Reporter report(image, options);
  SetStatus(image, IDS_OK);
  image.Reset();
  return RunGuarded(image, report, IDS_ERR_OUT_OF_MEMORY, options.failure, [&] {
    Closer closer(source);
    ReadAtlo(image, source, report, options.limits);
    closer.Disarm();
  });
}

bool ProbeAtlo(CAtloImage& image, ReadSource& source, const CallOptions& options, ProbeInfo& info) noexcept {
  info = ProbeInfo{};
  // The probe's failures must not touch the picture: the guard resets the
  // image it is given, so it is given one of its own for the status.
  CAtloImage status;
  const Reporter report(status, CallOptions{});
  SetStatus(status, IDS_OK);
  ProbeInfo found;
  const bool ok = RunGuarded(status, report, IDS_ERR_OUT_OF_MEMORY, options.failure, [&] {
    Closer closer(source);
    source.Open();
    std::uint8_t bytes[kHeaderSize];
    const std::size_t got = ReadHeaderBytes(source, bytes);
    found = InfoOf(CheckHeader(bytes, got, options.limits));
    closer.Disarm();
    source.Close();
  });
  image.m_nStatusId = status.m_nStatusId;
  image.m_nSystemError = status.m_nSystemError;
  image.m_strStatus.swap(status.m_strStatus);
  if (ok) info = found;
  return ok;
}

}  // namespace atlo::formats

namespace atlo {

bool Load(CAtloImage& image, ReadSource& source, const CallOptions& options) noexcept {
  return formats::LoadAtlo(image, source, options);
}

bool Probe(CAtloImage& image, ReadSource& source, const CallOptions& options, ProbeInfo& info) noexcept {
  return formats::ProbeAtlo(image, source, options, info);
}

bool CAtloImage::Load(ReadSource& source, ProgressProc progress) noexcept {
  CallOptions options;
  options.progress = progress;
  return formats::LoadAtlo(*this, source, options);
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
  return Load(*source, progress);
}

}  // namespace atlo
