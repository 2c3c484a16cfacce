// Writes the picture as a palette PNG of 4 bits a pixel through libspng:
// the scan lines the BMP stores are exactly the rows of such a PNG (two
// pixels a byte, the left one in the high nibble), so each is drawn by the
// BMP's kernels, top line first, and handed to the encoder as it is.
//
// The rows are not filtered: on text-mode art (runs of cells of one colour
// pair, glyphs repeated along a row) zlib does better on the raw pixels
// than on the differences of PNG's filters, which suit photographs.
#include "formats/PngWriter.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "formats/BmpWriter.h"
#include "formats/Guarded.h"
#include "formats/ScanLines.h"
#include "io/OutputStream.h"

// The build defines ATLO_HAVE_PNG to 1 where it links libspng.
#ifndef ATLO_HAVE_PNG
#define ATLO_HAVE_PNG 0
#endif
#if ATLO_HAVE_PNG
#include <spng.h>
#endif

namespace atlo::formats {

namespace {

// zlib's level where the caller asks for the default, the usual encoders'
// own default: below it the PNG of text-mode art grows by a tenth and more.
constexpr int kDefaultLevel = 6;

// The PNG's own ids for the BMP writer's refusals.
unsigned PngRefusal(const CAtloImage& image) noexcept {
  switch (SaveRefusal(image)) {
    case IDS_OK:
      return IDS_OK;
    case IDS_ERR_NO_IMAGE:
      return IDS_ERR_PNG_NO_IMAGE;
    case IDS_ERR_BMP_TOO_LARGE:
      return IDS_ERR_PNG_TOO_LARGE;
    default:
      return IDS_ERR_PNG_INCONSISTENT;
  }
}

bool LevelIsValid(int level) noexcept { return level == PNG_LEVEL_DEFAULT || (level >= 0 && level <= PNG_LEVEL_MAX); }

#if ATLO_HAVE_PNG

struct FreeContext {
  void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, FreeContext>;

// Carries libspng's output into the stream, and a failure of the stream
// back out past libspng's C frames, which no exception may cross.
struct Bridge {
  io::OutputStream& out;
  std::exception_ptr failure;
};

int WriteOut(spng_ctx* /*context*/, void* user, void* data, std::size_t size) noexcept {
  auto& bridge = *static_cast<Bridge*>(user);
  try {
    bridge.out.Write(data, size);
    return 0;
  } catch (...) {
    bridge.failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

// Raises what a libspng call's `error` stands for: the stream's own
// failure, want of memory, or else a failure of the encoder.
void Check(int error, const Bridge& bridge) {
  if (error == 0) return;
  if (bridge.failure) std::rethrow_exception(bridge.failure);
  if (error == SPNG_EMEM) throw std::bad_alloc();
  Fail(IDS_ERR_PNG_ENCODER);
}

// What one encode needs, taken before the output is opened, so that a
// refusal for memory touches no output.
struct Encoder {
  explicit Encoder(const CAtloImage& image)
      : lines(image), line(std::make_unique_for_overwrite<std::uint8_t[]>(lines.LineBytes())) {
    context.reset(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) throw std::bad_alloc();
  }

  ScanLines lines;
  std::unique_ptr<std::uint8_t[]> line;
  Context context;
};

// The header chunks' contents and the compression settings.
void SetUp(const CAtloImage& image, spng_ctx* context, int level, Bridge& bridge) {
  spng_ihdr ihdr{};
  ihdr.width = 8 * static_cast<std::uint32_t>(image.m_nWidth);
  ihdr.height = static_cast<std::uint32_t>(image.m_nHeight) * static_cast<std::uint32_t>(image.m_nFontHeight);
  ihdr.bit_depth = 4;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte{};
  plte.n_entries = 16;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint32_t colour = image.m_Palette[i];  // 0x00BBGGRR
    plte.entries[i].red = static_cast<std::uint8_t>(colour);
    plte.entries[i].green = static_cast<std::uint8_t>(colour >> 8);
    plte.entries[i].blue = static_cast<std::uint8_t>(colour >> 16);
  }
  const int zlib_level = level == PNG_LEVEL_DEFAULT ? kDefaultLevel : level;
  Check(spng_set_png_stream(context, WriteOut, &bridge), bridge);
  Check(spng_set_ihdr(context, &ihdr), bridge);
  Check(spng_set_plte(context, &plte), bridge);
  Check(spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, zlib_level), bridge);
  Check(spng_set_option(context, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING), bridge);
}

// The PNG of `image` to `sink` through `encoder`, with the reports of a
// save when `report` has a callback.
void WritePng(const CAtloImage& image, WriteSink& sink, const Reporter& report, Encoder& encoder, int level) {
  const auto height = static_cast<std::size_t>(image.m_nHeight);
  const auto font_height = static_cast<std::size_t>(image.m_nFontHeight);
  const std::int32_t total = image.m_nHeight * image.m_nFontHeight;
  // No larger than the pixels, as the BMP writer's: a small picture's PNG
  // is smaller still.
  const std::size_t pixel_bytes = encoder.lines.LineBytes() * static_cast<std::size_t>(total);
  io::OutputStream out(sink, std::min(pixel_bytes, io::OutputStream::kBufferSize));
  Bridge bridge{out, nullptr};
  spng_ctx* context = encoder.context.get();
  SetUp(image, context, level, bridge);

  report.Stage("Create", 0);
  sink.Open();
  report.Text("Header");
  Check(spng_encode_image(context, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE), bridge);
  report.Percent(5);
  report.Text("Image");

  ScanLines& lines = encoder.lines;
  std::int32_t n = 0;
  for (std::size_t r = 0; r < height; ++r) {
    lines.LayOut(r);
    for (std::size_t s = 0; s < font_height; ++s) {
      ++n;
      report.Count(n, total);
      lines.Draw(s, encoder.line.get());
      const int error = spng_encode_row(context, encoder.line.get(), lines.LineBytes());
      // The last row ends the image and writes the end of the file.
      Check(error == SPNG_EOI && n == total ? 0 : error, bridge);
      report.Percent(static_cast<std::int32_t>(5 + (std::int64_t{95} * (n - 1)) / total));
    }
  }

  report.Stage("Close", 100);
  out.Close();
}

#endif  // ATLO_HAVE_PNG

// Counts the bytes of a PNG without keeping them.
class CountingSink final : public WriteSink {
 public:
  void Write(const std::uint8_t* /*data*/, std::size_t size) override { size_ += size; }
  void Commit() override {}
  void Abandon() noexcept override {}
  std::uint64_t size() const noexcept { return size_; }

 private:
  std::uint64_t size_ = 0;
};

}  // namespace

bool SavePng(CAtloImage& image, WriteSink& sink, const CallOptions& options, int level) noexcept {
  if (options.failure != nullptr) *options.failure = FailureParts{};
  if (!PngSupported()) {
    SetStatus(image, IDS_ERR_NO_PNG_SUPPORT);
    return false;
  }
  if (!LevelIsValid(level)) {
    SetStatusText(image, "Invalid argument: the PNG level is not from 0 to 9 or the default.", IDS_ERR_ARGUMENT, 0,
                  IDS_ERR_PNG_OUT_OF_MEMORY);
    return false;
  }
  if (const unsigned refusal = PngRefusal(image); refusal != IDS_OK) {
    SetStatus(image, refusal);
    return false;
  }
#if ATLO_HAVE_PNG
  std::unique_ptr<Encoder> encoder;
  try {
    encoder = std::make_unique<Encoder>(image);
  } catch (const std::bad_alloc&) {
    SetStatus(image, IDS_ERR_PNG_OUT_OF_MEMORY);
    return false;
  }
  SetStatus(image, IDS_OK);
  const Reporter report(image, options);
  const bool saved = RunGuarded(image, report, IDS_ERR_PNG_OUT_OF_MEMORY, options.failure,
                                [&] { WritePng(image, sink, report, *encoder, level); });
  if (!saved) sink.Abandon();
  return saved;
#else
  (void)sink;
  return false;
#endif
}

std::uint64_t CountPng(const CAtloImage& image, int level) noexcept {
  if (!PngSupported() || !LevelIsValid(level) || PngRefusal(image) != IDS_OK) return 0;
#if ATLO_HAVE_PNG
  try {
    Encoder encoder(image);
    CountingSink sink;
    // A reporter without a callback sends nothing: any image serves it.
    CAtloImage quiet;
    const Reporter report(quiet, nullptr);
    WritePng(image, sink, report, encoder, level);
    return sink.size();
  } catch (...) {
    return 0;
  }
#else
  (void)level;
  return 0;
#endif
}

}  // namespace atlo::formats

namespace atlo {

bool PngSupported() noexcept { return ATLO_HAVE_PNG != 0; }

bool SavePng(CAtloImage& image, WriteSink& sink, const CallOptions& options, int level) noexcept {
  return formats::SavePng(image, sink, options, level);
}

std::uint64_t PngSize(const CAtloImage& image, int level) noexcept { return formats::CountPng(image, level); }

}  // namespace atlo
