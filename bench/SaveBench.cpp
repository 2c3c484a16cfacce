// SaveBmp of large pictures to /dev/null, each beside a baseline that writes
// the same number of bytes from a prepared buffer through the same stream,
// one scan line per write: the difference is the rendering.
#include <atloconv/AtloImage.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "formats/BmpRender.h"
#include "io/OutputStream.h"

using namespace atlo;

namespace {

constexpr int kHeight = 4000;
constexpr int kFontHeight = 16;
const char* const kSink = "/dev/null";

void Quiet(CAtloImage*, std::uint32_t, std::int32_t, const char*, std::int32_t, std::int32_t) {}

void Fill(CAtloImage& image, int width) {
  image.m_nWidth = width;
  image.m_nHeight = kHeight;
  for (int r = 0; r < kHeight; ++r) {
    image.m_Rows.push_back(std::make_unique<TextCell[]>(static_cast<std::size_t>(width)));
    for (int x = 0; x < width; ++x) {
      image.m_Rows.back()[x] = TextCell{static_cast<std::uint8_t>(x * 7 + r), static_cast<std::uint8_t>(x + 3 * r)};
    }
  }
}

std::int64_t FileBytes(int width) { return 118 + std::int64_t{4} * width * kHeight * kFontHeight; }

void Save(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  if (!std::filesystem::exists(kSink)) return state.SkipWithError("no /dev/null");
  CAtloImage image;
  Fill(image, width);
  for (auto _ : state) {
    if (!image.SaveBmp(kSink, Quiet)) return state.SkipWithError(image.GetStatusText().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileBytes(width));
}

void SaveBaseline(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  if (!std::filesystem::exists(kSink)) return state.SkipWithError("no /dev/null");
  std::vector<std::uint8_t> line(4 * static_cast<std::size_t>(width), 0x1E);
  std::uint8_t header[118] = {};
  for (auto _ : state) {
    FileSink sink(kSink);
    sink.Open();
    io::OutputStream out(sink);
    out.Write(header, sizeof header);
    for (int n = 0; n < kHeight * kFontHeight; ++n) {
      out.Write(line.data(), line.size());
      benchmark::ClobberMemory();
    }
    out.Close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileBytes(width));
}

// One scan line of `width` random cells through each kernel: the first
// argument picks the kernel (0 scalar, then the vector ones this processor
// has), so the scalar figure is the baseline of the others in the same run.
void RenderKernel(benchmark::State& state) {
  const auto kernels = formats::AvailableKernels();
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index >= kernels.size()) return state.SkipWithError("this processor lacks the kernel");
  const auto width = static_cast<std::size_t>(state.range(1));
  std::vector<std::uint8_t> glyphs(width), out(4 * width);
  std::vector<std::uint32_t> background(width), difference(width);
  for (std::size_t x = 0; x < width; ++x) {
    glyphs[x] = static_cast<std::uint8_t>(x * 37 + 11);
    background[x] = static_cast<std::uint32_t>(x % 16) * 0x11111111u;
    difference[x] = static_cast<std::uint32_t>((x * 5) % 16) * 0x11111111u;
  }
  state.SetLabel(kernels[index].name);
  for (auto _ : state) {
    kernels[index].kernel(glyphs.data(), background.data(), difference.data(), width, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 4 * width));
}

// 80 and 1,000 cells fill whole vectors; 95 and 1,001 leave cells over for
// the overlapping last step.
BENCHMARK(RenderKernel)->Name("BM_RenderKernel")->ArgsProduct({{0, 1, 2}, {80, 95, 1000, 1001}});
BENCHMARK(Save)->Name("BM_SaveBmp")->Arg(1000)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveBaseline)->Name("BM_SaveBmpBaseline")->Arg(1000)->Arg(80)->Unit(benchmark::kMillisecond);

}  // namespace
