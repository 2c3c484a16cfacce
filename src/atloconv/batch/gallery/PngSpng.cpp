#include "batch/gallery/Png.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

namespace atloconv::batch::gallery {

namespace {

// A thumbnail is written once and looked at often, but a batch makes
// thousands: zlib's level 2 with no row filter takes a fraction of the
// default's time, and for the flat and blended colours of text-mode
// pictures makes smaller files than level 1 or the Sub filter.
constexpr int kCompressionLevel = 2;

struct ContextFree {
  void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};
struct BufferFree {
  void operator()(void* buffer) const noexcept { std::free(buffer); }  // NOLINT: libspng's own buffer
};

void Check(int error) {
  if (error == SPNG_EMEM) throw std::bad_alloc();
  if (error != 0) throw std::runtime_error(spng_strerror(error));
}

// Encodes the image of `ihdr` (and `plte`, when not null) from `bytes` bytes
// of rows at `data`.
std::vector<std::uint8_t> Encode(const spng_ihdr& ihdr, const spng_plte* plte, const std::uint8_t* data,
                                 std::size_t bytes) {
  const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw std::bad_alloc();
  spng_ctx* png = context.get();
  Check(spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1));
  Check(spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel));
  Check(spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE));
  spng_ihdr header = ihdr;
  Check(spng_set_ihdr(png, &header));
  if (plte != nullptr) {
    spng_plte palette = *plte;
    Check(spng_set_plte(png, &palette));
  }
  Check(spng_encode_image(png, data, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  std::size_t size = 0;
  int error = 0;
  const std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(png, &size, &error));
  Check(error);
  if (!buffer) throw std::runtime_error("no PNG was made");
  const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
  return {begin, begin + size};
}

spng_ihdr Header(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type) {
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = colour_type;
  return ihdr;
}

}  // namespace

bool HavePng() noexcept { return true; }

std::vector<std::uint8_t> EncodeRgbPng(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  return Encode(Header(width, height, SPNG_COLOR_TYPE_TRUECOLOR), nullptr, rgb, std::size_t{3} * width * height);
}

std::vector<std::uint8_t> EncodeIndexedPng(const std::uint8_t* indexes, const std::uint8_t* palette, unsigned colours,
                                           std::uint32_t width, std::uint32_t height) {
  if (colours == 0 || colours > 256) throw std::runtime_error("a palette of 1 to 256 colours");
  spng_plte plte{};
  plte.n_entries = colours;
  for (std::size_t i = 0; i < colours; ++i) {
    plte.entries[i].red = palette[3 * i];
    plte.entries[i].green = palette[3 * i + 1];
    plte.entries[i].blue = palette[3 * i + 2];
  }
  return Encode(Header(width, height, SPNG_COLOR_TYPE_INDEXED), &plte, indexes, std::size_t{width} * height);
}

}  // namespace atloconv::batch::gallery
