// The calls of the library beside what they stand in for, in the same run:
// pixels into the caller's buffer (both formats) beside the BMP save of the
// same picture into a sink that keeps nothing, per byte written and per
// pixel; and the header-only probe beside a full load of the same file.
#include <atloconv/AtloImage.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "AtloBuilder.h"
#include "RunPictures.h"

using namespace atlo;

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 1000;
constexpr int kFontHeight = 16;

void Fill(CAtloImage& image) {
  image.m_nWidth = kWidth;
  image.m_nHeight = kHeight;
  for (int r = 0; r < kHeight; ++r) {
    image.m_Rows.push_back(std::make_unique<TextCell[]>(static_cast<std::size_t>(kWidth)));
    for (int x = 0; x < kWidth; ++x) {
      image.m_Rows.back()[x] = TextCell{static_cast<std::uint8_t>(x * 7 + r), static_cast<std::uint8_t>(x + 3 * r)};
    }
  }
}

constexpr std::int64_t kPixels = std::int64_t{8} * kWidth * kHeight * kFontHeight;

// Keeps nothing, so that the save's figure is its rendering and framing.
class Discard final : public WriteSink {
 public:
  void Write(const std::uint8_t* data, std::size_t size) override {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(size);
  }
  void Commit() override {}
  void Abandon() noexcept override {}
};

void BM_SaveBmpDiscarded(benchmark::State& state) {
  CAtloImage image;
  Fill(image);
  for (auto _ : state) {
    Discard sink;
    if (!image.SaveBmp(sink, nullptr)) return state.SkipWithError(image.GetStatusText().c_str());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(BmpSize(image)));
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void Pixels(benchmark::State& state, PixelFormat format, std::size_t bytes_per_pixel) {
  CAtloImage image;
  Fill(image);
  const std::size_t stride = 8 * std::size_t{kWidth} * bytes_per_pixel;
  // Rendered in bands of 64 lines, as a viewer with a small buffer would.
  constexpr std::int32_t kBand = 64;
  std::vector<std::uint8_t> band(stride * kBand);
  const std::int32_t lines = kHeight * kFontHeight;
  for (auto _ : state) {
    for (std::int32_t first = 0; first < lines; first += kBand) {
      if (RenderPixels(image, format, first, kBand, band.data(), stride) != IDS_OK) {
        return state.SkipWithError("RenderPixels failed");
      }
      benchmark::DoNotOptimize(band.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kPixels * static_cast<std::int64_t>(bytes_per_pixel));
  state.SetItemsProcessed(state.iterations() * kPixels);
}

void BM_PixelsIndex8(benchmark::State& state) { Pixels(state, PixelFormat::kIndex8, 1); }
void BM_PixelsRgba8(benchmark::State& state) { Pixels(state, PixelFormat::kRgba8, 4); }

const testing_support::Bytes& File() {
  static const testing_support::Bytes bytes = testing_support::Twins(kWidth, kHeight, 4, 1).compressed;
  return bytes;
}

void BM_Probe(benchmark::State& state) {
  CAtloImage image;
  ProbeInfo info;
  for (auto _ : state) {
    MemorySource source(File().data(), File().size());
    if (!Probe(image, source, CallOptions{}, info)) return state.SkipWithError(image.GetStatusText().c_str());
    benchmark::DoNotOptimize(info);
  }
}

void BM_ProbeBaselineLoad(benchmark::State& state) {
  CAtloImage image;
  for (auto _ : state) {
    MemorySource source(File().data(), File().size());
    if (!image.Load(source, nullptr)) return state.SkipWithError(image.GetStatusText().c_str());
    benchmark::DoNotOptimize(image.m_Rows.data());
  }
}

}  // namespace

BENCHMARK(BM_SaveBmpDiscarded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelsIndex8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelsRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Probe);
BENCHMARK(BM_ProbeBaselineLoad)->Unit(benchmark::kMillisecond);
