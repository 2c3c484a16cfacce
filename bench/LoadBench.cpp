// Load of large Atlo files, each beside a baseline that reads the same file
// through the same stream in large blocks: the difference is the decoding.
#include <atloconv/AtloImage.h>
#include <benchmark/benchmark.h>

#include "AtloBuilder.h"
#include "RunPictures.h"
#include "TempDir.h"
#include "io/InputStream.h"

using namespace atlo;

namespace {

using namespace testing_support;

// 1,000 by 4,000 is 4,000,000 cells; even at the greatest font height, 32, that is 128,000,000
// cell lines, well under the limit above which Load keeps no cells.
constexpr unsigned kWidth = 1000;
constexpr unsigned kHeight = 4000;

// Being non-null, it keeps Load's progress reports, and so their cost, in the timing.
void Quiet(CAtloImage*, std::uint32_t, std::int32_t, const char*, std::int32_t, std::int32_t) {}

// Rows of short runs of all four types (1 to 4 cells each), and the same
// picture stored plain.
Bytes CompressedFile() { return Twins(kWidth, kHeight, 4, 1).compressed; }
Bytes PlainFile() { return Twins(kWidth, kHeight, 4, 1).plain; }

struct Fixture {
  // Must stay the first member: the paths below are initialised from it in declaration order.
  TempDir dir;
  std::string compressed = dir.File("compressed.at");
  std::string plain = dir.File("plain.at");
  Fixture() {
    WriteFile(compressed, CompressedFile());
    WriteFile(plain, PlainFile());
  }
};

Fixture& Files() {
  // Built on the first call, which comes before a timing loop starts, and shared by all four
  // benchmarks.
  static Fixture fixture;
  return fixture;
}

void LoadFile(benchmark::State& state, const std::string& name) {
  // Reused by every iteration, so each load after the first also replaces the previous picture
  // within the timing.
  CAtloImage image;
  for (auto _ : state) {
    if (!image.Load(name.c_str(), Quiet)) state.SkipWithError(image.GetStatusText().c_str());
    benchmark::DoNotOptimize(image.m_Rows.data());
  }
  // Counts bytes of the file, not of decoded cells, so the rate compares directly with the
  // baseline's for the same file.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(std::filesystem::file_size(name)));
}

void ReadInBlocks(benchmark::State& state, const std::string& name) {
  std::vector<std::uint8_t> block(1 << 20);
  for (auto _ : state) {
    FileSource source(name);
    source.Open();
    io::InputStream in(source);
    benchmark::DoNotOptimize(in.Length());
    // A short read marks the end: 8,000,000 bytes would take seven full blocks and an eighth of
    // 659,968.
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
