#include "render/walk_fill_avx2.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "render/bspline_avx2.h"
#include "render/numeric.h"

#define FRAYWICK_FILL_AVX2 __attribute__((target("avx2")))

namespace fraywick {

namespace {

// columnKey or rowKey of four cells.
FRAYWICK_FILL_AVX2 inline __m128i keysOf(__m128i cells, bool rows) {
  if (rows) return _mm_and_si128(cells, _mm_set1_epi32(4095));
  const __m128i low = _mm_slli_epi32(_mm_and_si128(cells, _mm_set1_epi32(63)), 6);
  const __m128i block = _mm_and_si128(_mm_srli_epi32(cells, 6), _mm_set1_epi32(63));
  return _mm_or_si128(low, block);
}

// splitCell of four points that lie within the int32 range.
struct Cells {
  __m128i cell;
  __m256d frac;
};

FRAYWICK_FILL_AVX2 inline bool allInRange(__m256d p) {
  const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(p, _mm256_set1_pd(kInt32Low), _CMP_GE_OQ),
                                        _mm256_cmp_pd(p, _mm256_set1_pd(kInt32End), _CMP_LT_OQ));
  return _mm256_movemask_pd(inRange) == 0xF;
}

// Within the range the floor is splitCell's cell, exactly. The fraction is
// taken from the cell as a whole number, as splitCell takes it: the floor
// of -0.0 is -0.0, and -0.0 - -0.0 would give +0.0 where splitCell gives
// -0.0.
FRAYWICK_FILL_AVX2 inline Cells cellsOf(__m256d p) {
  const __m128i cell = _mm256_cvttpd_epi32(_mm256_floor_pd(p));
  return Cells{cell, _mm256_sub_pd(p, _mm256_cvtepi32_pd(cell))};
}

// cubicEntry of four points in range, lane l's at first[l * stride].
FRAYWICK_FILL_AVX2 inline void storeCubicEntries(__m256d p, CubicAxis *first, std::ptrdiff_t stride,
                                                 bool rows) {
  const Cells s = cellsOf(p);
  const BlendWeights4 w = bsplineWeightsAvx2(s.frac);
  // Cells c - 1 .. c + 2, wrapping as unsigned arithmetic does.
  const __m128i c = s.cell;
  __m128 k0 = _mm_castsi128_ps(keysOf(_mm_sub_epi32(c, _mm_set1_epi32(1)), rows));
  __m128 k1 = _mm_castsi128_ps(keysOf(c, rows));
  __m128 k2 = _mm_castsi128_ps(keysOf(_mm_add_epi32(c, _mm_set1_epi32(1)), rows));
  __m128 k3 = _mm_castsi128_ps(keysOf(_mm_add_epi32(c, _mm_set1_epi32(2)), rows));
  // From one vector per weight or key to one per point.
  _MM_TRANSPOSE4_PS(k0, k1, k2, k3);
  const __m256d lo01 = _mm256_unpacklo_pd(w.w0, w.w1);  // w0, w1 of lanes 0 and 2
  const __m256d hi01 = _mm256_unpackhi_pd(w.w0, w.w1);  // of lanes 1 and 3
  const __m256d lo23 = _mm256_unpacklo_pd(w.w2, w.w3);
  const __m256d hi23 = _mm256_unpackhi_pd(w.w2, w.w3);
  const __m256d weights[4] = {
      _mm256_permute2f128_pd(lo01, lo23, 0x20), _mm256_permute2f128_pd(hi01, hi23, 0x20),
      _mm256_permute2f128_pd(lo01, lo23, 0x31), _mm256_permute2f128_pd(hi01, hi23, 0x31)};
  const __m128 keys[4] = {k0, k1, k2, k3};
  for (int lane = 0; lane < 4; ++lane) {
    CubicAxis &e = first[lane * stride];
    _mm256_storeu_pd(e.w, weights[lane]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(e.key), _mm_castps_si128(keys[lane]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(e.run), _mm_setzero_si128());
  }
}

static_assert(offsetof(LinearAxis, rest) == offsetof(LinearAxis, frac) + sizeof(double),
              "frac and rest go out in one store");

// linearEntry of four points in range, lane l's at first[l * stride].
FRAYWICK_FILL_AVX2 inline void storeLinearEntries(__m256d p, LinearAxis *first,
                                                  std::ptrdiff_t stride, bool rows) {
  const Cells s = cellsOf(p);
  const __m256d rest = _mm256_sub_pd(_mm256_set1_pd(1.0), s.frac);
  const __m256d even = _mm256_unpacklo_pd(s.frac, rest);  // lanes 0 and 2
  const __m256d odd = _mm256_unpackhi_pd(s.frac, rest);   // lanes 1 and 3
  const __m128d pairs[4] = {_mm256_castpd256_pd128(even), _mm256_castpd256_pd128(odd),
                            _mm256_extractf128_pd(even, 1), _mm256_extractf128_pd(odd, 1)};
  const __m128i k0 = keysOf(s.cell, rows);
  const __m128i k1 = keysOf(_mm_add_epi32(s.cell, _mm_set1_epi32(1)), rows);
  const __m128i low = _mm_unpacklo_epi32(k0, k1);   // lanes 0 and 1
  const __m128i high = _mm_unpackhi_epi32(k0, k1);  // lanes 2 and 3
  const __m128i keys[4] = {low, _mm_unpackhi_epi64(low, low), high, _mm_unpackhi_epi64(high, high)};
  for (int lane = 0; lane < 4; ++lane) {
    LinearAxis &e = first[lane * stride];
    _mm_storeu_pd(&e.frac, pairs[lane]);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(e.key), keys[lane]);
  }
}

// Every row's groups of four from group g ^ high, lane l from column l ^
// kLow of the group: a swap within each half for bit 0, of the halves for
// bit 1.
template <std::uint32_t kLow>
FRAYWICK_FILL_AVX2 void copyGroups(const double *lattice, double *copy, std::uint32_t high) {
  for (std::uint32_t r = 0; r < 64; ++r) {
    for (std::uint32_t g = 0; g < 64; g += 4) {
      __m256d v = _mm256_loadu_pd(lattice + r * 64 + (g ^ high));
      if constexpr ((kLow & 1u) != 0) v = _mm256_permute_pd(v, 0x5);
      if constexpr ((kLow & 2u) != 0) v = _mm256_permute2f128_pd(v, v, 0x01);
      _mm256_storeu_pd(copy + r * 64 + g, v);
    }
  }
}

// phase - n * freq for n = n0 .. n0 + 3.
FRAYWICK_FILL_AVX2 inline __m256d startsOf(std::int32_t n0, double phase, double freq) {
  const __m256d index = _mm256_set_pd(static_cast<double>(n0 + 3), static_cast<double>(n0 + 2),
                                      static_cast<double>(n0 + 1), static_cast<double>(n0));
  return _mm256_sub_pd(_mm256_set1_pd(phase), _mm256_mul_pd(index, _mm256_set1_pd(freq)));
}

}  // namespace

FRAYWICK_FILL_AVX2 void fillCopyAvx2(const double *lattice, double *copy, std::uint32_t block) {
  const std::uint32_t high = block & ~3u;
  switch (block & 3u) {
    case 0:
      copyGroups<0>(lattice, copy, high);
      break;
    case 1:
      copyGroups<1>(lattice, copy, high);
      break;
    case 2:
      copyGroups<2>(lattice, copy, high);
      break;
    default:
      copyGroups<3>(lattice, copy, high);
      break;
  }
}

FRAYWICK_FILL_AVX2 bool fillCubicGroupAvx2(CubicAxis *first, std::int32_t per, std::int32_t n0,
                                           std::int32_t octaves, double phase, double freq,
                                           bool rows) {
  __m256d p = startsOf(n0, phase, freq);
  for (std::int32_t k = 0; k < octaves; ++k) {
    p = _mm256_mul_pd(p, _mm256_set1_pd(-1.77));
    if (!allInRange(p)) return false;
    storeCubicEntries(p, first + k, per, rows);
  }
  return true;
}

FRAYWICK_FILL_AVX2 bool fillLinearGroupAvx2(CubicAxis *cubic, LinearAxis *first, std::int32_t per,
                                            std::int32_t n0, std::int32_t octaves, double phase,
                                            double freq, bool rows) {
  __m256d p = startsOf(n0, phase, freq);
  if (!allInRange(p)) return false;
  storeCubicEntries(p, cubic, 1, rows);
  for (std::int32_t k = 0; k < octaves; ++k) {
    p = _mm256_mul_pd(p, _mm256_set1_pd(-1.77));
    if (!allInRange(p)) return false;
    storeLinearEntries(p, first + k, per, rows);
  }
  return true;
}

}  // namespace fraywick

#endif
