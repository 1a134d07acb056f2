#include "render/lattice_fill.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstddef>

#include "render/bspline_avx2.h"
#include "render/numeric.h"

#define FRAYWICK_LATTICE_AVX2 __attribute__((target("avx2")))

namespace fraywick {

namespace {

// n steps of the generator as one multiply and one add, modulo 2^32: the
// step is affine, so its n-th power is read off the images of 0 and 1.
struct Jump {
  std::uint32_t mul = 1;
  std::uint32_t add = 0;
};

constexpr Jump jumpOf(int n) {
  std::uint32_t zero = 0;
  std::uint32_t one = 1;
  for (int i = 0; i < n; ++i) {
    lcgNext(zero);
    lcgNext(one);
  }
  return Jump{one - zero, zero};
}

constexpr int kLanes = 8;

// The states of the stream's next eight entries, one a lane.
FRAYWICK_LATTICE_AVX2 __m256i firstStates(std::uint32_t state) {
  alignas(32) std::uint32_t lanes[kLanes] = {};
  for (std::uint32_t &lane : lanes) {
    lcgNext(state);
    lane = state;
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes));
}

FRAYWICK_LATTICE_AVX2 inline __m256i nextStates(__m256i states) {
  constexpr Jump kEight = jumpOf(kLanes);
  return _mm256_add_epi32(
      _mm256_mullo_epi32(states, _mm256_set1_epi32(static_cast<int>(kEight.mul))),
      _mm256_set1_epi32(static_cast<int>(kEight.add)));
}

// lcgSigned's value of each lane's state: lanes 0..3 in low, 4..7 in high.
struct Signed {
  __m256d low;
  __m256d high;
};

FRAYWICK_LATTICE_AVX2 inline Signed signedOf(__m256i states) {
  const __m256i bits = _mm256_and_si256(_mm256_srli_epi32(states, 16), _mm256_set1_epi32(0x7FFF));
  const __m256d scale = _mm256_set1_pd(1.0 / 16384.0);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(bits));
  const __m256d high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(bits, 1));
  return Signed{_mm256_sub_pd(_mm256_mul_pd(low, scale), one),
                _mm256_sub_pd(_mm256_mul_pd(high, scale), one)};
}

// below where t < 0, else above where t > 1, else within.
FRAYWICK_LATTICE_AVX2 inline __m256d pick(__m256d early, __m256d late, __m256d below,
                                          __m256d within, __m256d above) {
  return _mm256_blendv_pd(_mm256_blendv_pd(within, above, late), below, early);
}

// bsplineBlend of each lane's segment, the same operations in the same order.
FRAYWICK_LATTICE_AVX2 inline __m256d entriesOf(__m256d t, const __m256d (&g)[kKeyStreams]) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d early = _mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_LT_OQ);
  const __m256d late = _mm256_cmp_pd(t, one, _CMP_GT_OQ);
  const __m256d a = pick(early, late, g[0], g[1], g[2]);
  const __m256d b = pick(early, late, g[1], g[2], g[3]);
  const __m256d c = pick(early, late, g[2], g[3], g[4]);
  const __m256d d = pick(early, late, g[3], g[4], g[5]);
  const __m256d s = pick(early, late, _mm256_add_pd(t, one), t, _mm256_sub_pd(t, one));
  const BlendWeights4 w = bsplineWeightsAvx2(s);
  const __m256d sum =
      _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(w.w1, b), _mm256_mul_pd(w.w0, a)),
                                  _mm256_mul_pd(w.w2, c)),
                    _mm256_mul_pd(w.w3, d));
  return _mm256_mul_pd(sum, _mm256_set1_pd(0.2));
}

// All ones in the lanes whose size is at most kLargestEntry; NaN fails.
FRAYWICK_LATTICE_AVX2 inline __m256d withinLimit(__m256d e) {
  const __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), e);
  return _mm256_cmp_pd(size, _mm256_set1_pd(kLargestEntry), _CMP_LE_OQ);
}

}  // namespace

FRAYWICK_LATTICE_AVX2 bool fillLatticeAvx2(LatticeStreams streams, double fraction, double *v) {
  static_assert(kLatticeEntries % kLanes == 0);
  __m256i time = firstStates(streams.time);
  __m256i key[kKeyStreams];
  for (int k = 0; k < kKeyStreams; ++k)
    key[k] = firstStates(streams.key[static_cast<std::size_t>(k)]);
  const __m256d shift = _mm256_set1_pd(fraction);
  __m256d finite = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  for (int n = 0; n < kLatticeEntries; n += kLanes) {
    const Signed t = signedOf(time);
    __m256d low[kKeyStreams];
    __m256d high[kKeyStreams];
    for (int k = 0; k < kKeyStreams; ++k) {
      const Signed g = signedOf(key[k]);
      low[k] = g.low;
      high[k] = g.high;
      key[k] = nextStates(key[k]);
    }
    time = nextStates(time);
    const __m256d first = entriesOf(_mm256_add_pd(t.low, shift), low);
    const __m256d second = entriesOf(_mm256_add_pd(t.high, shift), high);
    _mm256_storeu_pd(v + n, first);
    _mm256_storeu_pd(v + n + 4, second);
    finite = _mm256_and_pd(finite, _mm256_and_pd(withinLimit(first), withinLimit(second)));
  }
  return _mm256_movemask_pd(finite) == 0xF;
}

}  // namespace fraywick

#endif
