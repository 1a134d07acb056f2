#include "refhost/border_formulas.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// The formulas must give the same bytes on every machine and compiler: no
// fused multiply-add.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace refhost {
namespace {

void featherRowBase(std::int32_t width, double radius, const std::uint8_t *cls,
                    const double *toOutside, const double *toInside, std::uint8_t *out) {
  for (std::int32_t x = 0; x < width; ++x) {
    const bool inside = cls[x] != 0;
    out[x] = featherPixel(inside, inside ? toOutside[x] : toInside[x], radius);
  }
}

void fadeRowBase(std::int32_t width, double radius, const std::uint8_t *cls,
                 const std::uint8_t *alpha, const double *toOutside, std::uint8_t *out) {
  for (std::int32_t x = 0; x < width; ++x) {
    out[x] = cls[x] != 0 ? fadePixel(alpha[x], toOutside[x], radius) : alpha[x];
  }
}

// Four bytes 0 or 1 as four all-ones / all-zeros lanes.
__attribute__((target("avx2"))) __m256d laneMask(const std::uint8_t *bytes) {
  std::int32_t word = 0;
  std::memcpy(&word, bytes, 4);
  const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(word));
  return _mm256_castsi256_pd(_mm256_cmpgt_epi64(wide, _mm256_setzero_si256()));
}

// roundToByte on four lanes already within 0..255, stored as four bytes.
__attribute__((target("avx2"))) void storeRounded(__m256d v, std::uint8_t *out) {
  const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(v, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  const __m256d rounded = _mm256_add_pd(whole, _mm256_and_pd(up, _mm256_set1_pd(1.0)));
  const __m128i ints = _mm256_cvttpd_epi32(rounded);
  const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(ints, ints), _mm_setzero_si128());
  const std::int32_t word = _mm_cvtsi128_si32(bytes);
  std::memcpy(out, &word, 4);
}

__attribute__((target("avx2"))) void featherRowAvx2(std::int32_t width, double radius,
                                                    const std::uint8_t *cls,
                                                    const double *toOutside, const double *toInside,
                                                    std::uint8_t *out) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d full = _mm256_set1_pd(255.0);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d r = _mm256_set1_pd(radius);
  std::int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m256d inside = laneMask(cls + x);
    const __m256d d2 =
        _mm256_blendv_pd(_mm256_loadu_pd(toInside + x), _mm256_loadu_pd(toOutside + x), inside);
    const __m256d d = _mm256_sqrt_pd(d2);
    const __m256d s = _mm256_blendv_pd(_mm256_sub_pd(half, d), _mm256_sub_pd(d, half), inside);
    const __m256d a = _mm256_mul_pd(full, _mm256_add_pd(half, _mm256_div_pd(s, r)));
    // clamp(a, 0, 255): a is never NaN here.
    storeRounded(_mm256_min_pd(_mm256_max_pd(a, zero), full), out + x);
  }
  featherRowBase(width - x, radius, cls + x, toOutside + x, toInside + x, out + x);
}

__attribute__((target("avx2"))) void fadeRowAvx2(std::int32_t width, double radius,
                                                 const std::uint8_t *cls, const std::uint8_t *alpha,
                                                 const double *toOutside, std::uint8_t *out,
                                                 double keptFrom) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d r = _mm256_set1_pd(radius);
  const __m256d kept = _mm256_set1_pd(keptFrom);
  std::int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    std::int32_t classes = 0;
    std::memcpy(&classes, cls + x, 4);
    if (classes == 0) {
      // Four outside pixels keep their alphas: no square roots to take. A
      // layer's pixels come in runs, so this rarely mispredicts.
      std::memcpy(out + x, alpha + x, 4);
      continue;
    }
    const __m256d inside = laneMask(cls + x);
    const __m256d d2 = _mm256_loadu_pd(toOutside + x);
    if (_mm256_movemask_pd(_mm256_andnot_pd(_mm256_cmp_pd(d2, kept, _CMP_GE_OQ), inside)) == 0) {
      // No inside pixel nearer than keptFrom: all four keep their alphas.
      std::memcpy(out + x, alpha + x, 4);
      continue;
    }
    std::int32_t word = 0;
    std::memcpy(&word, alpha + x, 4);
    const __m256d a = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
    const __m256d s = _mm256_sub_pd(_mm256_sqrt_pd(d2), half);
    // min(1, s / r) as std::min gives it: 1 unless s / r < 1.
    const __m256d faded = _mm256_mul_pd(a, _mm256_min_pd(_mm256_div_pd(s, r), one));
    // Outside pixels keep their alpha.
    storeRounded(_mm256_blendv_pd(a, faded, inside), out + x);
  }
  fadeRowBase(width - x, radius, cls + x, alpha + x, toOutside + x, out + x);
}

// Radii past this get no saturation distance: the squared distances near it
// would no longer be exact in doubles.
constexpr double kSaturationMaxRadius = 1 << 20;

// min(1, s / radius) as std::min gives it: 1 unless s / radius < 1.
double fadeFactor(double d2, double radius) {
  const double s = std::sqrt(d2) - 0.5;
  return std::min(1.0, s / radius);
}

}  // namespace

// Exact: the fractional part of such a double is representable.
std::uint8_t roundToByte(double v) {
  const auto whole = static_cast<std::int32_t>(v);
  return static_cast<std::uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

std::uint8_t featherPixel(bool inside, double d2, double radius) {
  const double d = std::sqrt(d2);
  const double s = inside ? d - 0.5 : 0.5 - d;
  return roundToByte(std::clamp(255.0 * (0.5 + s / radius), 0.0, 255.0));
}

std::uint8_t fadePixel(std::uint8_t alpha, double d2, double radius) {
  return roundToByte(static_cast<double>(alpha) * fadeFactor(d2, radius));
}

std::int64_t featherSaturation(double radius) {
  if (!(radius > 0.0 && radius <= kSaturationMaxRadius)) {
    return kNeverSaturates;
  }
  // Exactly, the feather reaches 255 at distance 0.5 + radius / 2; rounding
  // may move that by a hair, so the search starts just past it and checks.
  const double edge = 0.5 + radius / 2;
  const auto first = static_cast<std::int64_t>(std::ceil(edge * edge)) + 1;
  for (std::int64_t d2 = first; d2 < first + 8; ++d2) {
    const auto d = static_cast<double>(d2);
    if (featherPixel(true, d, radius) == 255 && featherPixel(false, d, radius) == 0) {
      return d2;
    }
  }
  return kNeverSaturates;
}

std::int64_t fadeSaturation(double radius) {
  if (!(radius > 0.0 && radius <= kSaturationMaxRadius)) {
    return kNeverSaturates;
  }
  // Exactly, the factor reaches 1 at distance radius + 0.5.
  const double edge = radius + 0.5;
  const auto first = static_cast<std::int64_t>(std::ceil(edge * edge)) + 1;
  for (std::int64_t d2 = first; d2 < first + 8; ++d2) {
    if (fadeFactor(static_cast<double>(d2), radius) == 1.0) {
      return d2;
    }
  }
  return kNeverSaturates;
}

void featherRow(bool avx2, std::int32_t width, double radius, const std::uint8_t *cls,
                const double *toOutside, const double *toInside, std::uint8_t *out) {
  (avx2 ? featherRowAvx2 : featherRowBase)(width, radius, cls, toOutside, toInside, out);
}

void fadeRow(bool avx2, std::int32_t width, double radius, const std::uint8_t *cls,
             const std::uint8_t *alpha, const double *toOutside, std::uint8_t *out,
             double keptFrom) {
  if (avx2) {
    fadeRowAvx2(width, radius, cls, alpha, toOutside, out, keptFrom);
  } else {
    fadeRowBase(width, radius, cls, alpha, toOutside, out);
  }
}

}  // namespace refhost
