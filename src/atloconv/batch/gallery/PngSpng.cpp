#include "batch/gallery/Png.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace atloconv::batch::gallery {

namespace {

// A thumbnail is written once and looked at often, but a batch makes
// thousands: zlib's fast level with the Sub filter alone costs a fraction of
// the default's time for flat text-mode pictures, for files a little larger.
constexpr int kCompressionLevel = 1;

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

}  // namespace

bool HavePng() noexcept { return true; }

std::vector<std::uint8_t> EncodeRgbPng(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  const std::unique_ptr<spng_ctx, ContextFree> context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) throw std::bad_alloc();
  spng_ctx* png = context.get();
  Check(spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1));
  Check(spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel));
  Check(spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_SUB));
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  Check(spng_set_ihdr(png, &ihdr));
  const std::size_t bytes = std::size_t{3} * width * height;
  Check(spng_encode_image(png, rgb, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  std::size_t size = 0;
  int error = 0;
  const std::unique_ptr<void, BufferFree> buffer(spng_get_png_buffer(png, &size, &error));
  Check(error);
  if (!buffer) throw std::runtime_error("no PNG was made");
  const auto* data = static_cast<const std::uint8_t*>(buffer.get());
  return {data, data + size};
}

}  // namespace atloconv::batch::gallery
