// Load of large Atlo files, each beside a baseline that reads the same file
// through the same stream in large blocks: the difference is the decoding.
#include <benchmark/benchmark.h>

#include "AtloBuilder.h"
#include <atloconv/AtloImage.h>
#include "TempDir.h"
#include "platform/Files.h"
#include "platform/InputStream.h"

namespace {

using namespace testing_support;

constexpr unsigned kWidth = 1000;
constexpr unsigned kHeight = 4000;

void Quiet(CAtloImage*, std::uint32_t, std::int32_t, const char*, std::int32_t, std::int32_t) {}

// Rows of short runs of all four types (1 to 4 cells each).
Bytes CompressedFile() {
  Bytes bytes = AtloHeader(kWidth, kHeight, 16, FLAG_COMPRESSED);
  for (unsigned r = 0; r < kHeight; ++r) {
    unsigned x = 0, k = r;
    while (x < kWidth) {
      const unsigned n = std::min(1 + k % 4, kWidth - x);
      const auto count = static_cast<std::uint8_t>(n - 1);
      const auto c = static_cast<std::uint8_t>(x + r);
      switch (k % 4) {
        case 0:
          bytes.push_back(count);
          for (unsigned i = 0; i < n; ++i) Append(bytes, {c, 0x1E});
          break;
        case 1:
          Append(bytes, {static_cast<std::uint8_t>(0x40 | count), c});
          for (unsigned i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
          break;
        case 2:
          Append(bytes, {static_cast<std::uint8_t>(0x80 | count), 0x07});
          for (unsigned i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(c + i));
          break;
        default:
          Append(bytes, {static_cast<std::uint8_t>(0xC0 | count), c, 0x4F});
          break;
      }
      x += n;
      ++k;
    }
  }
  return bytes;
}

Bytes PlainFile() {
  Bytes bytes = AtloHeader(kWidth, kHeight, 16, 0);
  for (unsigned i = 0; i < kWidth * kHeight; ++i) Append(bytes, {static_cast<std::uint8_t>(i), 0x1E});
  return bytes;
}

struct Fixture {
  TempDir dir;
  std::string compressed = dir.File("compressed.at");
  std::string plain = dir.File("plain.at");
  Fixture() {
    WriteFile(compressed, CompressedFile());
    WriteFile(plain, PlainFile());
  }
};

Fixture& Files() {
  static Fixture fixture;
  return fixture;
}

void LoadFile(benchmark::State& state, const std::string& name) {
  CAtloImage image;
  for (auto _ : state) {
    if (!image.Load(name.c_str(), Quiet)) state.SkipWithError(image.GetStatusText().c_str());
    benchmark::DoNotOptimize(image.m_Rows.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(name)));
}

void ReadInBlocks(benchmark::State& state, const std::string& name) {
  std::vector<std::uint8_t> block(1 << 20);
  for (auto _ : state) {
    platform::InputStream in(platform::OpenInputFile(name));
    benchmark::DoNotOptimize(in.Length());
    while (in.Read(block.data(), block.size()) == block.size()) {
    }
    benchmark::DoNotOptimize(block.data());
    in.Close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(name)));
}

void BM_LoadCompressed(benchmark::State& state) { LoadFile(state, Files().compressed); }
void BM_LoadCompressedBaseline(benchmark::State& state) { ReadInBlocks(state, Files().compressed); }
void BM_LoadPlain(benchmark::State& state) { LoadFile(state, Files().plain); }
void BM_LoadPlainBaseline(benchmark::State& state) { ReadInBlocks(state, Files().plain); }

BENCHMARK(BM_LoadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCompressedBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlainBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
