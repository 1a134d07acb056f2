#include "refhost/near_row.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace refhost {

namespace {

// Column q's squared vertical distance to the nearest pixel of the other
// class than a pixel of class c in row y: 0 where (q, y) is of the other
// class itself, 65535 for none; the vertical distance counts at most 255.
// Both forms below give these very values.
std::uint32_t columnPart(std::int32_t y, const std::uint8_t *cls, const std::int16_t *rows,
                         std::int32_t q, std::uint8_t c) {
  if (cls[q] != c) {
    return 0;
  }
  if (rows[q] < 0) {
    return 65535;
  }
  const std::uint32_t dy = static_cast<std::uint32_t>(std::min(std::abs(y - rows[q]), 255));
  return dy * dy;
}

struct Nearest {
  std::uint32_t distance2 = 0;
  std::int32_t column = 0;
};

// Pixel x one by one, for the row's ends.
Nearest nearestAt(std::int32_t y, std::int32_t width, const std::uint8_t *cls,
                  const std::int16_t *rows, std::int32_t x) {
  Nearest best{65536, x};
  // Written so that no sum passes the int32 range, whatever the width.
  const std::int32_t from = x - std::min(x, kNearColumns);
  const std::int32_t to = x + std::min(width - 1 - x, kNearColumns);
  for (std::int32_t q = from; q <= to; ++q) {
    const auto dq2 = static_cast<std::uint32_t>((q - x) * (q - x));
    const std::uint32_t d2 =
        std::min<std::uint32_t>(columnPart(y, cls, rows, q, cls[x]) + dq2, 65535);
    // Strictly smaller only: of equal distances the smaller column keeps it.
    if (d2 < best.distance2) {
      best = Nearest{d2, q};
    }
  }
  return best;
}

bool nearOneByOne(std::int32_t y, std::int32_t width, const std::uint8_t *cls,
                  const std::int16_t *rows, bool settledFromNine, std::int32_t x0, std::int32_t x1,
                  double *toOutside, double *toInside, std::int32_t *nearestInsideX) {
  for (std::int32_t x = x0; x < x1; ++x) {
    const Nearest n = nearestAt(y, width, cls, rows, x);
    if (!settledFromNine && n.distance2 > static_cast<std::uint32_t>(kNearExact)) {
      return false;
    }
    toOutside[x] = static_cast<double>(n.distance2);
    toInside[x] = static_cast<double>(n.distance2);
    nearestInsideX[x] = n.column;
  }
  return true;
}

// The 16-bit lanes as doubles, eight to a pair of stores.
__attribute__((target("avx2"))) void storeDistances(__m128i eight, double *toOutside,
                                                    double *toInside) {
  const __m256i wide = _mm256_cvtepu16_epi32(eight);
  const __m256d low = _mm256_cvtepi32_pd(_mm256_castsi256_si128(wide));
  const __m256d high = _mm256_cvtepi32_pd(_mm256_extracti128_si256(wide, 1));
  _mm256_storeu_pd(toOutside, low);
  _mm256_storeu_pd(toOutside + 4, high);
  _mm256_storeu_pd(toInside, low);
  _mm256_storeu_pd(toInside + 4, high);
}

// Whether the row changes class at least once every kFineRun pixels on
// average, counted until that many changes are seen. A coarser row has few
// pixels within two columns of the other class, and its envelopes are cheap.
constexpr std::int32_t kFineRun = 8;

__attribute__((target("avx2"))) bool fineGrained(const std::uint8_t *cls, std::int32_t width) {
  const std::int32_t wanted = width / kFineRun;
  std::int32_t changes = 0;
  std::int32_t x = 0;
  for (; width - x >= 33; x += 32) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cls + x));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cls + x + 1));
    const auto same =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(here, next)));
    changes += std::popcount(~same);
    if (changes >= wanted) {
      return true;
    }
  }
  for (; x < width - 1; ++x) {
    changes += cls[x] != cls[x + 1] ? 1 : 0;
  }
  return changes >= wanted;
}

}  // namespace

// Sixteen pixels a step in 16-bit lanes, with the same values as
// columnPart and nearestAt: the vertical distance is clamped to 255 before
// it is squared (65025), none is 65535, and the sums saturate there.
__attribute__((target("avx2"))) bool nearRowAvx2(std::int32_t y, std::int32_t width,
                                                 const std::uint8_t *cls,
                                                 const std::int16_t *nearestRowOfRow,
                                                 bool settledFromNine, double *toOutside,
                                                 double *toInside, std::int32_t *nearestInsideX) {
  if (!fineGrained(cls, width)) {
    return false;
  }
  const std::int16_t *rows = nearestRowOfRow;
  const std::int32_t head = std::min(width, kNearColumns);
  if (!nearOneByOne(y, width, cls, rows, settledFromNine, 0, head, toOutside, toInside,
                    nearestInsideX)) {
    return false;
  }
  const __m256i row = _mm256_set1_epi16(static_cast<std::int16_t>(y));
  const __m256i most = _mm256_set1_epi16(255);
  const __m256i exact = _mm256_set1_epi16(kNearExact);
  const __m256i flip = _mm256_set1_epi16(std::numeric_limits<std::int16_t>::min());
  const __m256i firstLanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  std::int32_t x = head;
  // Each step reads columns x - 2 .. x + 17.
  for (; width - x >= 16 + kNearColumns; x += 16) {
    const __m256i own =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cls + x)));
    __m256i best = _mm256_setzero_si256();
    __m256i offset = _mm256_setzero_si256();
    for (std::int32_t o = -kNearColumns; o <= kNearColumns; ++o) {
      const __m256i c =
          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cls + x + o)));
      const __m256i r =
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(nearestRowOfRow + x + o));
      const __m256i dy = _mm256_min_epu16(_mm256_abs_epi16(_mm256_sub_epi16(row, r)), most);
      const __m256i none = _mm256_cmpgt_epi16(_mm256_setzero_si256(), r);
      const __m256i part = _mm256_and_si256(_mm256_or_si256(_mm256_mullo_epi16(dy, dy), none),
                                            _mm256_cmpeq_epi16(c, own));
      const __m256i d2 =
          _mm256_adds_epu16(part, _mm256_set1_epi16(static_cast<std::int16_t>(o * o)));
      if (o == -kNearColumns) {
        best = d2;
        offset = _mm256_set1_epi16(static_cast<std::int16_t>(o));
        continue;
      }
      // d2 < best, unsigned: a signed compare with the top bits flipped.
      const __m256i smaller =
          _mm256_cmpgt_epi16(_mm256_xor_si256(best, flip), _mm256_xor_si256(d2, flip));
      best = _mm256_min_epu16(best, d2);
      offset = _mm256_blendv_epi8(offset, _mm256_set1_epi16(static_cast<std::int16_t>(o)), smaller);
    }
    if (!settledFromNine &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_min_epu16(best, exact), best)) != -1) {
      return false;
    }
    storeDistances(_mm256_castsi256_si128(best), toOutside + x, toInside + x);
    storeDistances(_mm256_extracti128_si256(best, 1), toOutside + x + 8, toInside + x + 8);
    const __m256i low = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(x), firstLanes),
                                         _mm256_cvtepi16_epi32(_mm256_castsi256_si128(offset)));
    const __m256i high =
        _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(x + 8), firstLanes),
                         _mm256_cvtepi16_epi32(_mm256_extracti128_si256(offset, 1)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(nearestInsideX + x), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(nearestInsideX + x + 8), high);
  }
  return nearOneByOne(y, width, cls, rows, settledFromNine, x, width, toOutside, toInside,
                      nearestInsideX);
}

}  // namespace refhost
