// bsplineWeights of four fractions at once, for the AVX2 fills: the same
// IEEE operations in the same order, lane by lane, so the same bits.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

namespace fraywick {

struct BlendWeights4 {
  __m256d w0;
  __m256d w1;
  __m256d w2;
  __m256d w3;
};

__attribute__((target("avx2"))) inline BlendWeights4 bsplineWeightsAvx2(__m256d t) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d three = _mm256_set1_pd(3.0);
  const __m256d t2 = _mm256_mul_pd(t, t);
  const __m256d t3 = _mm256_mul_pd(t2, t);
  const __m256d u = _mm256_sub_pd(one, t);
  return BlendWeights4{
      _mm256_mul_pd(_mm256_mul_pd(u, u), u),
      _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(t3, three), _mm256_mul_pd(t2, _mm256_set1_pd(6.0))),
                    _mm256_set1_pd(4.0)),
      _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(t2, three), _mm256_mul_pd(t3, three)),
                                  _mm256_mul_pd(t, three)),
                    one),
      t3};
}

}  // namespace fraywick

#endif
