// The row layout's pieces, each kernel side by side with the portable one in
// the same run (the first argument picks the kernel, 0 being the portable
// one), so that a vector kernel stays only where it is faster:
//   BM_CellLookup   16 cells a call; beside the library's look-ups, an AVX2
//                   one by gathers from the attribute table, the candidate
//                   this benchmark keeps out of the library
//   BM_Transpose    16 glyphs of 8 or 16 lines a call
//   BM_LayOutRow    a row of 1,000 cells for font heights 1, 8, 16 and 32,
//                   beside copying the same number of glyph bytes
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "formats/BmpRender.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ATLO_BENCH_GATHER 1
#include <immintrin.h>
#endif

using namespace atlo;

namespace {

#ifdef ATLO_BENCH_GATHER
// Eight cells a step: the attribute of each indexes the table by a gather.
__attribute__((target("avx2"))) void LookUpCellsGather(const formats::AttributeTable& table, const TextCell* cells,
                                                       std::uint32_t slot_shift, std::uint32_t* offsets,
                                                       std::uint32_t* background, std::uint32_t* difference) {
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(slot_shift));
  const __m256i low_byte = _mm256_set1_epi32(0xFF);
  const auto* bg_table = reinterpret_cast<const int*>(table.background.data());
  const auto* diff_table = reinterpret_cast<const int*>(table.difference.data());
  const auto* bank_table = reinterpret_cast<const int*>(table.bank.data());
  for (int half = 0; half < 16; half += 8) {
    const __m256i lanes = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + half)));
    const __m256i attr = _mm256_srli_epi32(lanes, 8);
    const __m256i ch = _mm256_and_si256(lanes, low_byte);
    const __m256i bank = _mm256_i32gather_epi32(bank_table, attr, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(background + half), _mm256_i32gather_epi32(bg_table, attr, 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(difference + half), _mm256_i32gather_epi32(diff_table, attr, 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + half),
                        _mm256_sll_epi32(_mm256_add_epi32(bank, ch), shift));
  }
  _mm256_zeroupper();
}
#endif

std::vector<formats::NamedLookup> Lookups() {
  std::vector<formats::NamedLookup> lookups = formats::AvailableLookups();
#ifdef ATLO_BENCH_GATHER
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) lookups.push_back({"avx2 gather (candidate)", LookUpCellsGather});
#endif
  return lookups;
}

// A picture's worth of state: a 512-glyph font of `font_height` lines and
// rows of random cells.
struct Picture {
  CAtloImage image;
  std::vector<TextCell> cells;
  explicit Picture(int font_height, std::size_t count = 1024) : cells(count) {
    std::mt19937 random(5);
    std::uint8_t* font = image.m_pFont.Allocate(512 * static_cast<std::size_t>(font_height));
    for (std::size_t i = 0; i < 512 * static_cast<std::size_t>(font_height); ++i)
      font[i] = static_cast<std::uint8_t>(random());
    image.m_nFontHeight = font_height;
    image.m_b512Chars = true;
    image.m_bDefaultFont = false;
    for (auto& cell : cells) cell = TextCell{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
  }
};

void CellLookup(benchmark::State& state) {
  const auto lookups = Lookups();
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index >= lookups.size()) return state.SkipWithError("this processor lacks the kernel");
  const Picture picture(16);
  const formats::AttributeTable table = formats::MakeAttributeTable(picture.image);
  std::uint32_t offsets[16], background[16], difference[16];
  std::size_t at = 0;
  for (auto _ : state) {
    lookups[index].kernel(table, picture.cells.data() + at, 4, offsets, background, difference);
    at = (at + 16) % picture.cells.size();
    benchmark::DoNotOptimize(offsets);
    benchmark::DoNotOptimize(background);
    benchmark::DoNotOptimize(difference);
    benchmark::ClobberMemory();
  }
  state.SetLabel(lookups[index].name);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 16);  // cells
}

void Transpose(benchmark::State& state) {
  const auto transposes = formats::AvailableTransposes();
  const auto index = static_cast<std::size_t>(state.range(0));
  if (index >= transposes.size()) return state.SkipWithError("this processor lacks the kernel");
  const auto lines = static_cast<std::size_t>(state.range(1));
  std::vector<std::uint8_t> slots(std::size_t{512} * 16);
  std::mt19937 random(3);
  for (auto& b : slots) b = static_cast<std::uint8_t>(random());
  std::uint32_t offsets[16];
  for (auto& o : offsets) o = static_cast<std::uint32_t>(random() % 512) * 16;
  std::vector<std::uint8_t> out(std::size_t{16} * 1000);
  for (auto _ : state) {
    transposes[index].kernel(slots.data(), offsets, lines, out.data(), 1000);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(transposes[index].name);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 16);  // glyphs
}

constexpr std::size_t kRowWidth = 1000;

void LayOutRow(benchmark::State& state) {
  const Picture picture(static_cast<int>(state.range(0)), kRowWidth);
  const formats::RowLayout layout(picture.image);
  std::vector<std::uint8_t> glyphs(kRowWidth * static_cast<std::size_t>(state.range(0)));
  std::vector<std::uint32_t> background(kRowWidth), difference(kRowWidth);
  for (auto _ : state) {
    layout.LayOut(picture.cells.data(), kRowWidth, glyphs.data(), background.data(), difference.data());
    benchmark::DoNotOptimize(glyphs.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(formats::Chosen().look_up.name) + " look-up, " + formats::Chosen().transpose.name +
                 " transpose");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRowWidth));  // cells
}

// The floor: the same glyph bytes copied whole, no look-up, no transposing.
void LayOutRowFloor(benchmark::State& state) {
  const std::size_t bytes = kRowWidth * static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> from(bytes, 0x5A), glyphs(bytes);
  for (auto _ : state) {
    std::memcpy(glyphs.data(), from.data(), bytes);
    benchmark::DoNotOptimize(glyphs.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRowWidth));  // cells
}

BENCHMARK(CellLookup)->Name("BM_CellLookup")->DenseRange(0, 2);
BENCHMARK(Transpose)->Name("BM_Transpose")->ArgsProduct({{0, 1, 2}, {8, 16}});
BENCHMARK(LayOutRow)->Name("BM_LayOutRow")->Arg(1)->Arg(8)->Arg(16)->Arg(32);
BENCHMARK(LayOutRowFloor)->Name("BM_LayOutRowFloor")->Arg(1)->Arg(8)->Arg(16)->Arg(32);

}  // namespace
