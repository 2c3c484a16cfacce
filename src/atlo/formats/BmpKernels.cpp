// The kernels and their choice. Each family has a portable kernel, built on
// every platform, and on x86-64 vector ones: the scan-line kernels SSSE3 and
// AVX2 versions that expand 16 or 32 glyph bytes a step with byte shuffles;
// the transposes SSE2 (part of every x86-64 processor) and AVX2 ones; the
// cell look-ups an SSE2 one that works the attribute rules out as byte masks
// instead of reading tables. The kernels beyond SSE2 are compiled for their
// instruction sets only, and run only where the processor reports them.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "formats/BmpRender.h"

#if defined(__x86_64__) || defined(_M_X64)
#define ATLO_SSE2_KERNELS 1
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ATLO_X86_KERNELS 1
#include <immintrin.h>
#endif

namespace atlo::formats {

void RenderScalar(const std::uint8_t* glyphs, const std::uint32_t* background, const std::uint32_t* difference,
                  std::size_t count, std::uint8_t* out) noexcept {
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint32_t pixels = background[x] ^ (kGlyphMasks[glyphs[x]] & difference[x]);
    std::memcpy(out + 4 * x, &pixels, 4);
  }
}

void TransposeScalar(const std::uint8_t* slots, const std::uint32_t* offsets, std::size_t lines, std::uint8_t* out,
                     std::size_t stride) noexcept {
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint8_t* glyph = slots + offsets[i];
    for (std::size_t s = 0; s < lines; ++s) out[s * stride + i] = glyph[s];
  }
}

namespace {

#ifdef ATLO_SSE2_KERNELS

// Glyphs of at most 8 lines: three rounds of interleaving turn 16 rows of 8
// bytes into 8 columns of 16, one more pairs their halves.
void TransposeSse2Short(const std::uint8_t* slots, const std::uint32_t* offsets, std::size_t lines, std::uint8_t* out,
                        std::size_t stride) noexcept {
  __m128i b[8];  // b[i]: glyphs 2i and 2i+1 side by side, line by line
  for (std::size_t i = 0; i < 8; ++i) {
    const __m128i even = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(slots + offsets[2 * i]));
    const __m128i odd = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(slots + offsets[2 * i + 1]));
    b[i] = _mm_unpacklo_epi8(even, odd);
  }
  __m128i c[4][2];  // c[j][h]: glyphs 4j .. 4j+3, lines 4h .. 4h+3
  for (std::size_t j = 0; j < 4; ++j) {
    c[j][0] = _mm_unpacklo_epi16(b[2 * j], b[2 * j + 1]);
    c[j][1] = _mm_unpackhi_epi16(b[2 * j], b[2 * j + 1]);
  }
  __m128i d[2][4];  // d[k][p]: glyphs 8k .. 8k+7, lines 2p and 2p+1
  for (std::size_t k = 0; k < 2; ++k) {
    for (std::size_t h = 0; h < 2; ++h) {
      d[k][2 * h] = _mm_unpacklo_epi32(c[2 * k][h], c[2 * k + 1][h]);
      d[k][2 * h + 1] = _mm_unpackhi_epi32(c[2 * k][h], c[2 * k + 1][h]);
    }
  }
  for (std::size_t p = 0; 2 * p < lines; ++p) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * p * stride), _mm_unpacklo_epi64(d[0][p], d[1][p]));
    if (2 * p + 1 < lines)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * p + 1) * stride), _mm_unpackhi_epi64(d[0][p], d[1][p]));
  }
}

// Four rounds of interleaving turn 16 rows of 16 bytes into 16 columns.
void TransposeSse2(const std::uint8_t* slots, const std::uint32_t* offsets, std::size_t lines, std::uint8_t* out,
                   std::size_t stride) noexcept {
  if (lines <= 8) return TransposeSse2Short(slots, offsets, lines, out, stride);
  __m128i r[16];
  for (int i = 0; i < 16; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + offsets[i]));
  __m128i b[16];
  for (int i = 0; i < 16; i += 2) {
    b[i] = _mm_unpacklo_epi8(r[i], r[i + 1]);
    b[i + 1] = _mm_unpackhi_epi8(r[i], r[i + 1]);
  }
  __m128i c[16];
  for (int q = 0; q < 16; q += 4) {                     // rows q .. q+3
    c[q] = _mm_unpacklo_epi16(b[q], b[q + 2]);          // columns 0-3
    c[q + 1] = _mm_unpackhi_epi16(b[q], b[q + 2]);      // 4-7
    c[q + 2] = _mm_unpacklo_epi16(b[q + 1], b[q + 3]);  // 8-11
    c[q + 3] = _mm_unpackhi_epi16(b[q + 1], b[q + 3]);  // 12-15
  }
  __m128i d[16];
  for (int h = 0; h < 16; h += 8) {  // rows h .. h+7
    for (int k = 0; k < 4; ++k) {
      d[h + 2 * k] = _mm_unpacklo_epi32(c[h + k], c[h + 4 + k]);      // columns 4k, 4k+1
      d[h + 2 * k + 1] = _mm_unpackhi_epi32(c[h + k], c[h + 4 + k]);  // 4k+2, 4k+3
    }
  }
  // Column s is scan line s of the 16 glyphs; those past `lines` are padding.
  for (std::size_t k = 0; 2 * k < lines; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k * stride), _mm_unpacklo_epi64(d[k], d[8 + k]));
    if (2 * k + 1 < lines)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * k + 1) * stride), _mm_unpackhi_epi64(d[k], d[8 + k]));
  }
}

// One of the attribute table's repeated masks.
template <typename Byte>
__m128i LoadMask(const std::array<Byte, 16 / sizeof(Byte)>& mask) noexcept {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(mask.data()));
}

// Sixteen cells without a table: the rules of the attribute are byte masks,
// the colour patterns a nibble doubled and then spread over four bytes.
void LookUpCellsSse2(const AttributeTable& table, const TextCell* cells, std::uint32_t slot_shift,
                     std::uint32_t* offsets, std::uint32_t* background, std::uint32_t* difference) noexcept {
  static_assert(sizeof(TextCell) == 2, "a cell is its character byte, then its attribute byte");
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  const __m128i halves[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 8))};
  const __m128i attr_words[2] = {_mm_srli_epi16(halves[0], 8), _mm_srli_epi16(halves[1], 8)};
  const __m128i attrs = _mm_packus_epi16(attr_words[0], attr_words[1]);
  const __m128i fore = _mm_and_si128(attrs, LoadMask(table.foreground_mask));
  // The shift pulls bits of the next byte into the high nibble; the mask
  // (at most 0x0F) drops them.
  const __m128i back = _mm_and_si128(_mm_srli_epi16(attrs, 4), LoadMask(table.background_mask));
  auto spread = [](__m128i nibbles, std::uint32_t* to) {
    const __m128i doubled = _mm_or_si128(nibbles, _mm_slli_epi16(nibbles, 4));  // no carry: nibbles < 16
    const __m128i low = _mm_unpacklo_epi8(doubled, doubled);
    const __m128i high = _mm_unpackhi_epi8(doubled, doubled);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(low, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(low, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 8), _mm_unpacklo_epi16(high, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12), _mm_unpackhi_epi16(high, high));
  };
  spread(back, background);
  spread(_mm_xor_si128(fore, back), difference);
  // Glyph = character + 256 for the bank bit, times the slot size: at most
  // 511 << 5, so 16-bit lanes hold it.
  const __m128i bank_bit = LoadMask(table.bank_bit);
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(slot_shift));
  const __m128i zero = _mm_setzero_si128();
  for (std::size_t h = 0; h < 2; ++h) {
    const __m128i bank = _mm_slli_epi16(_mm_and_si128(attr_words[h], bank_bit), 5);  // bit 3 -> 256
    const __m128i glyph = _mm_add_epi16(_mm_and_si128(halves[h], low_bytes), bank);
    const __m128i offset = _mm_sll_epi16(glyph, shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + 8 * h), _mm_unpacklo_epi16(offset, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(offsets + 8 * h + 4), _mm_unpackhi_epi16(offset, zero));
  }
}

#endif  // ATLO_SSE2_KERNELS

#ifdef ATLO_X86_KERNELS

// Four pixels (one nibble of a glyph byte, leftmost in bit 3) become two
// output bytes: the first from pixels 0 and 1, the second from 2 and 3.
alignas(16) constexpr std::uint8_t kFirstByte[16] = {0x00, 0x00, 0x00, 0x00, 0x0F, 0x0F, 0x0F, 0x0F,
                                                     0xF0, 0xF0, 0xF0, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF};
alignas(16) constexpr std::uint8_t kSecondByte[16] = {0x00, 0x0F, 0xF0, 0xFF, 0x00, 0x0F, 0xF0, 0xFF,
                                                      0x00, 0x0F, 0xF0, 0xFF, 0x00, 0x0F, 0xF0, 0xFF};

// Sixteen cells from `x` on.
__attribute__((target("ssse3"))) inline void Ssse3Step(const std::uint8_t* glyphs, const std::uint32_t* background,
                                                       const std::uint32_t* difference, std::size_t x,
                                                       std::uint8_t* out) {
  const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(kFirstByte));
  const __m128i second = _mm_load_si128(reinterpret_cast<const __m128i*>(kSecondByte));
  const __m128i low_nibbles = _mm_set1_epi8(0x0F);
  const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(glyphs + x));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(g, 4), low_nibbles);
  const __m128i low = _mm_and_si128(g, low_nibbles);
  const __m128i b0 = _mm_shuffle_epi8(first, high);   // output byte 0 of each cell
  const __m128i b1 = _mm_shuffle_epi8(second, high);  // byte 1
  const __m128i b2 = _mm_shuffle_epi8(first, low);    // byte 2
  const __m128i b3 = _mm_shuffle_epi8(second, low);   // byte 3
  const __m128i b01_lo = _mm_unpacklo_epi8(b0, b1);
  const __m128i b01_hi = _mm_unpackhi_epi8(b0, b1);
  const __m128i b23_lo = _mm_unpacklo_epi8(b2, b3);
  const __m128i b23_hi = _mm_unpackhi_epi8(b2, b3);
  const __m128i masks[4] = {_mm_unpacklo_epi16(b01_lo, b23_lo), _mm_unpackhi_epi16(b01_lo, b23_lo),
                            _mm_unpacklo_epi16(b01_hi, b23_hi), _mm_unpackhi_epi16(b01_hi, b23_hi)};
  for (int k = 0; k < 4; ++k) {
    const std::size_t at = x + 4 * static_cast<std::size_t>(k);
    const __m128i bg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(background + at));
    const __m128i diff = _mm_loadu_si128(reinterpret_cast<const __m128i*>(difference + at));
    const __m128i pixels = _mm_xor_si128(bg, _mm_and_si128(masks[k], diff));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * at), pixels);
  }
}

// The cells that fill no step are drawn by an overlapping last step, which
// writes the same bytes again where it overlaps: `out` is no input.
__attribute__((target("ssse3"))) void RenderSsse3(const std::uint8_t* glyphs, const std::uint32_t* background,
                                                  const std::uint32_t* difference, std::size_t count,
                                                  std::uint8_t* out) {
  if (count < 16) return RenderScalar(glyphs, background, difference, count, out);
  std::size_t x = 0;
  for (; x + 16 <= count; x += 16) Ssse3Step(glyphs, background, difference, x, out);
  if (x < count) Ssse3Step(glyphs, background, difference, count - 16, out);
}

// Thirty-two cells from `x` on.
__attribute__((target("avx2"))) inline void Avx2Step(const std::uint8_t* glyphs, const std::uint32_t* background,
                                                     const std::uint32_t* difference, std::size_t x,
                                                     std::uint8_t* out) {
  const __m256i first2 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kFirstByte)));
  const __m256i second2 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kSecondByte)));
  const __m256i low_nibbles = _mm256_set1_epi8(0x0F);
  const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(glyphs + x));
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(g, 4), low_nibbles);
  const __m256i low = _mm256_and_si256(g, low_nibbles);
  const __m256i b0 = _mm256_shuffle_epi8(first2, high);
  const __m256i b1 = _mm256_shuffle_epi8(second2, high);
  const __m256i b2 = _mm256_shuffle_epi8(first2, low);
  const __m256i b3 = _mm256_shuffle_epi8(second2, low);
  const __m256i b01_lo = _mm256_unpacklo_epi8(b0, b1);
  const __m256i b01_hi = _mm256_unpackhi_epi8(b0, b1);
  const __m256i b23_lo = _mm256_unpacklo_epi8(b2, b3);
  const __m256i b23_hi = _mm256_unpackhi_epi8(b2, b3);
  // The unpacks work within each 128-bit lane: lane 0 holds cells 0-15,
  // lane 1 cells 16-31, four cells to a register half.
  const __m256i r0 = _mm256_unpacklo_epi16(b01_lo, b23_lo);  // cells 0-3 | 16-19
  const __m256i r1 = _mm256_unpackhi_epi16(b01_lo, b23_lo);  // cells 4-7 | 20-23
  const __m256i r2 = _mm256_unpacklo_epi16(b01_hi, b23_hi);  // cells 8-11 | 24-27
  const __m256i r3 = _mm256_unpackhi_epi16(b01_hi, b23_hi);  // cells 12-15 | 28-31
  const __m256i masks[4] = {_mm256_permute2x128_si256(r0, r1, 0x20), _mm256_permute2x128_si256(r2, r3, 0x20),
                            _mm256_permute2x128_si256(r0, r1, 0x31), _mm256_permute2x128_si256(r2, r3, 0x31)};
  for (int k = 0; k < 4; ++k) {
    const std::size_t at = x + 8 * static_cast<std::size_t>(k);
    const __m256i bg = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(background + at));
    const __m256i diff = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(difference + at));
    const __m256i pixels = _mm256_xor_si256(bg, _mm256_and_si256(masks[k], diff));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * at), pixels);
  }
}

__attribute__((target("avx2"))) void RenderAvx2(const std::uint8_t* glyphs, const std::uint32_t* background,
                                                const std::uint32_t* difference, std::size_t count, std::uint8_t* out) {
  if (count < 32) return RenderSsse3(glyphs, background, difference, count, out);
  std::size_t x = 0;
  for (; x + 32 <= count; x += 32) Avx2Step(glyphs, background, difference, x, out);
  if (x < count) Avx2Step(glyphs, background, difference, count - 32, out);
  // Leave the upper register halves clean before the narrower code runs,
  // or every SSE instruction after this pays for the transition.
  _mm256_zeroupper();
}

// Sixteen glyphs of 9 to 16 lines (fewer go to the SSE2 one, which reads
// half as much): glyph i in the low lane and glyph i+8 in the high lane of
// register i, so that three rounds of in-lane interleaving turn both halves
// at once, without running out of registers.
__attribute__((target("avx2"))) void TransposeAvx2(const std::uint8_t* slots, const std::uint32_t* offsets,
                                                   std::size_t lines, std::uint8_t* out, std::size_t stride) {
  if (lines <= 8) return TransposeSse2Short(slots, offsets, lines, out, stride);
  __m256i r[8];
  for (std::size_t i = 0; i < 8; ++i) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + offsets[i]));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + offsets[i + 8]));
    r[i] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  }
  __m256i b[8];  // b[2j], b[2j+1]: glyphs 2j, 2j+1 side by side, lines 0-7 and 8-15
  for (std::size_t j = 0; j < 4; ++j) {
    b[2 * j] = _mm256_unpacklo_epi8(r[2 * j], r[2 * j + 1]);
    b[2 * j + 1] = _mm256_unpackhi_epi8(r[2 * j], r[2 * j + 1]);
  }
  __m256i c[8];  // c[4k + q]: glyphs 4k .. 4k+3, lines 4q .. 4q+3
  for (std::size_t k = 0; k < 2; ++k) {
    for (std::size_t h = 0; h < 2; ++h) {
      c[4 * k + 2 * h] = _mm256_unpacklo_epi16(b[4 * k + h], b[4 * k + 2 + h]);
      c[4 * k + 2 * h + 1] = _mm256_unpackhi_epi16(b[4 * k + h], b[4 * k + 2 + h]);
    }
  }
  // d: glyphs 0-7 (8-15 in the high lane), lines 2p and 2p+1; the permute
  // gathers each line's two halves into one lane.
  for (std::size_t q = 0; q < 4; ++q) {
    const __m256i pairs[2] = {_mm256_unpacklo_epi32(c[q], c[4 + q]), _mm256_unpackhi_epi32(c[q], c[4 + q])};
    for (std::size_t h = 0; h < 2; ++h) {
      const std::size_t line = 4 * q + 2 * h;
      if (line >= lines) break;
      const __m256i both = _mm256_permute4x64_epi64(pairs[h], 0xD8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + line * stride), _mm256_castsi256_si128(both));
      if (line + 1 < lines)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (line + 1) * stride), _mm256_extracti128_si256(both, 1));
    }
  }
  _mm256_zeroupper();
}

#endif  // ATLO_X86_KERNELS

// What a kernel needs of the processor beyond the baseline of its build.
enum Feature : unsigned { kNone = 0, kSsse3 = 1u << 0, kAvx2 = 1u << 1 };

// The processor's features, asked once.
unsigned ProcessorFeatures() noexcept {
  static const unsigned features = [] {
    unsigned found = kNone;
#ifdef ATLO_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3")) found |= kSsse3;
    if (__builtin_cpu_supports("avx2")) found |= kAvx2;
#endif
    return found;
  }();
  return features;
}

template <typename Kernel>
struct Candidate {
  Named<Kernel> named;
  unsigned needs;
};

// Each family in its order of preference, the portable kernel last.
constexpr Candidate<ScanLineKernel> kScanLineKernels[] = {
#ifdef ATLO_X86_KERNELS
    {{"avx2", RenderAvx2}, kAvx2 | kSsse3},
    {{"ssse3", RenderSsse3}, kSsse3},
#endif
    {{"scalar", RenderScalar}, kNone},
};
constexpr Candidate<CellLookupKernel> kLookups[] = {
#ifdef ATLO_SSE2_KERNELS
    {{"sse2", LookUpCellsSse2}, kNone},
#endif
    {{"scalar", LookUpCellsScalar}, kNone},
};
constexpr Candidate<TransposeKernel> kTransposes[] = {
#ifdef ATLO_X86_KERNELS
    {{"avx2", TransposeAvx2}, kAvx2},
#endif
#ifdef ATLO_SSE2_KERNELS
    {{"sse2", TransposeSse2}, kNone},
#endif
    {{"scalar", TransposeScalar}, kNone},
};

// The kernel the build forces, if any: a name from the tables above.
#ifdef ATLO_FORCE_KERNEL
constexpr std::string_view kForced = ATLO_FORCE_KERNEL;
#else
constexpr std::string_view kForced;
#endif

template <typename Kernel, std::size_t N>
Named<Kernel> Choose(const Candidate<Kernel> (&candidates)[N]) noexcept {
  bool family_has_forced = false;
  for (const auto& c : candidates) family_has_forced = family_has_forced || c.named.name == kForced;
  const unsigned features = ProcessorFeatures();
  for (const auto& c : candidates) {
    if (family_has_forced && c.named.name != kForced) continue;
    if ((c.needs & features) == c.needs) return c.named;
  }
  return candidates[N - 1].named;  // the portable one: every processor runs it
}

template <typename Kernel, std::size_t N>
std::vector<Named<Kernel>> Runnable(const Candidate<Kernel> (&candidates)[N]) {
  std::vector<Named<Kernel>> runnable;
  const unsigned features = ProcessorFeatures();
  for (std::size_t i = N; i-- > 0;) {
    if ((candidates[i].needs & features) == candidates[i].needs) runnable.push_back(candidates[i].named);
  }
  return runnable;
}

}  // namespace

std::vector<NamedKernel> AvailableKernels() { return Runnable(kScanLineKernels); }

std::vector<NamedTranspose> AvailableTransposes() { return Runnable(kTransposes); }

std::vector<NamedLookup> AvailableLookups() { return Runnable(kLookups); }

const ChosenKernels& Chosen() noexcept {
  static const ChosenKernels chosen{Choose(kScanLineKernels), Choose(kTransposes), Choose(kLookups)};
  return chosen;
}

}  // namespace atlo::formats
