// The column pass of the distance transform, declared in its header.

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "refhost/distance_transform.h"

namespace refhost {
namespace {

// Columns handled together by the column pass: the nearest rows a strip
// writes on its way down (270 KB for 32 columns of a 4K frame) are still in
// the core's own cache when the upward walk reads them back; wider strips
// spill to shared memory and stop the pass scaling across cores.
constexpr std::int32_t kStripColumns = 32;

bool hasAvx2() {
  return __builtin_cpu_supports("avx2") != 0;
}

template <std::int32_t Step, typename Row>
void columnsImpl(const ClassGrid &grid, std::int32_t x0, std::int32_t x1, Row *nearestRow) {
  const std::int32_t width = grid.width;
  const std::int32_t height = grid.height;
  const std::int32_t step = Step > 0 ? Step : grid.step;
  const std::uint8_t threshold = grid.threshold;
  std::array<std::int32_t, kStripColumns> last0{};
  std::array<std::int32_t, kStripColumns> last1{};
  for (std::int32_t sx = x0; sx < x1; sx += kStripColumns) {
    const std::int32_t n = std::min(kStripColumns, x1 - sx);
    // Downwards: the nearest pixel of the other class at or above each row.
    std::fill_n(last0.begin(), n, -1);
    std::fill_n(last1.begin(), n, -1);
    for (std::int32_t y = 0; y < height; ++y) {
      const std::uint8_t *in = grid.base + static_cast<std::ptrdiff_t>(y) * grid.rowStride +
                               static_cast<std::ptrdiff_t>(sx) * step;
      Row *out = nearestRow + static_cast<std::ptrdiff_t>(y) * width + sx;
      for (std::int32_t i = 0; i < n; ++i) {
        const bool one = in[static_cast<std::ptrdiff_t>(i) * step] >= threshold;
        out[i] = static_cast<Row>(one ? last0[i] : last1[i]);
        last0[i] = one ? last0[i] : y;
        last1[i] = one ? y : last1[i];
      }
    }
    // Upwards: compare with the nearest below; the row above wins a tie.
    std::fill_n(last0.begin(), n, -1);
    std::fill_n(last1.begin(), n, -1);
    for (std::int32_t y = height - 1; y >= 0; --y) {
      const std::uint8_t *in = grid.base + static_cast<std::ptrdiff_t>(y) * grid.rowStride +
                               static_cast<std::ptrdiff_t>(sx) * step;
      Row *out = nearestRow + static_cast<std::ptrdiff_t>(y) * width + sx;
      for (std::int32_t i = 0; i < n; ++i) {
        const bool one = in[static_cast<std::ptrdiff_t>(i) * step] >= threshold;
        const std::int32_t below = one ? last0[i] : last1[i];
        last0[i] = one ? last0[i] : y;
        last1[i] = one ? y : last1[i];
        const std::int32_t above = out[i];
        const bool takeAbove = below < 0 || (above >= 0 && y - above <= below - y);
        out[i] = static_cast<Row>(takeAbove ? above : below);
      }
    }
  }
}

constexpr int kStripGroups = kStripColumns / 8;
static_assert(kStripColumns == 32, "one 32-byte load of classes per row");

// The classes of the strip's pixels in row y, per group of eight columns:
// all-ones lanes where a pixel is of class 1.
struct StripClasses {
  __m256i one[kStripGroups];
};

// All-ones bytes where the 32 class bytes are of class 1.
__attribute__((target("avx2"))) inline __m256i classMask(const ClassGrid &grid, __m256i bytes) {
  const __m256i threshold = _mm256_set1_epi8(static_cast<char>(grid.threshold));
  return _mm256_cmpeq_epi8(_mm256_max_epu8(bytes, threshold), bytes);
}

// The mask's bytes as eight all-ones or all-zeros lanes per group.
__attribute__((target("avx2"))) inline StripClasses stripClasses(__m256i isOne) {
  const __m128i low = _mm256_castsi256_si128(isOne);
  const __m128i high = _mm256_extracti128_si256(isOne, 1);
  StripClasses c{};
  c.one[0] = _mm256_cvtepi8_epi32(low);
  c.one[1] = _mm256_cvtepi8_epi32(_mm_srli_si128(low, 8));
  c.one[2] = _mm256_cvtepi8_epi32(high);
  c.one[3] = _mm256_cvtepi8_epi32(_mm_srli_si128(high, 8));
  return c;
}

// How many rows ahead the downward walk fetches its classes. A strip's rows
// lie a frame row apart, a stride the hardware prefetchers do not follow
// across pages, so each row was a wait on memory when every core walks a
// strip.
constexpr std::int32_t kFetchAhead = 8;

// One row of a strip as the downward walk leaves it for the upward one: the
// nearest rows above and the classes. Kept per thread, packed, so the
// upward walk reads them from the core's cache rather than from the frame's
// rows, and writes each final row once, without reading it.
struct StripRow {
  std::int32_t above[kStripColumns];
  std::uint8_t isOne[kStripColumns];
};

// This thread's packed rows for a strip of the given height, kept between
// strips and passes.
template <typename Packed>
Packed *packedRows(std::int32_t height) {
  thread_local std::vector<Packed> rows;
  if (rows.size() < static_cast<std::size_t>(height)) rows.resize(static_cast<std::size_t>(height));
  return rows.data();
}

__attribute__((target("avx2"))) inline __m256i loadBytes(const std::uint8_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__attribute__((target("avx2"))) inline void putRow(__m256i *to, __m256i v, bool aligned) {
  if (aligned) {
    _mm256_stream_si256(to, v);
  } else {
    _mm256_storeu_si256(to, v);
  }
}

// columnsImpl<1> over the kStripColumns columns from sx, eight columns a
// vector: the same selections, lane by lane. Where the rows are aligned the
// final values go out with streaming stores: the column pass does not read
// them again, so their lines need not be fetched before they are written.
__attribute__((target("avx2"))) void byteStripAvx2(const ClassGrid &grid, std::int32_t sx,
                                                   std::int32_t *nearestRow) {
  const __m256i none = _mm256_set1_epi32(-1);
  std::int32_t *const first = nearestRow + sx;
  const std::ptrdiff_t width = grid.width;
  const bool aligned = reinterpret_cast<std::uintptr_t>(first) % 32 == 0 && width % 8 == 0;

  StripRow *const packed = packedRows<StripRow>(grid.height);
  const std::uint8_t *const classes = grid.base + sx;
  __m256i last0[kStripGroups];
  __m256i last1[kStripGroups];
  for (int g = 0; g < kStripGroups; ++g) last0[g] = last1[g] = none;
  for (std::int32_t y = 0; y < grid.height; ++y) {
    if (grid.height - y > kFetchAhead) {
      __builtin_prefetch(classes + static_cast<std::ptrdiff_t>(y + kFetchAhead) * grid.rowStride);
    }
    StripRow &r = packed[y];
    const __m256i isOne =
        classMask(grid, loadBytes(classes + static_cast<std::ptrdiff_t>(y) * grid.rowStride));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(r.isOne), isOne);
    const StripClasses c = stripClasses(isOne);
    const __m256i row = _mm256_set1_epi32(y);
    auto *above = reinterpret_cast<__m256i *>(r.above);
    for (int g = 0; g < kStripGroups; ++g) {
      _mm256_storeu_si256(above + g, _mm256_blendv_epi8(last1[g], last0[g], c.one[g]));
      last0[g] = _mm256_blendv_epi8(row, last0[g], c.one[g]);
      last1[g] = _mm256_blendv_epi8(last1[g], row, c.one[g]);
    }
  }
  for (int g = 0; g < kStripGroups; ++g) last0[g] = last1[g] = none;
  for (std::int32_t y = grid.height - 1; y >= 0; --y) {
    const StripRow &r = packed[y];
    const StripClasses c = stripClasses(loadBytes(r.isOne));
    const __m256i row = _mm256_set1_epi32(y);
    const auto *fromAbove = reinterpret_cast<const __m256i *>(r.above);
    auto *out = reinterpret_cast<__m256i *>(first + y * width);
    for (int g = 0; g < kStripGroups; ++g) {
      const __m256i below = _mm256_blendv_epi8(last1[g], last0[g], c.one[g]);
      last0[g] = _mm256_blendv_epi8(row, last0[g], c.one[g]);
      last1[g] = _mm256_blendv_epi8(last1[g], row, c.one[g]);
      const __m256i above = _mm256_loadu_si256(fromAbove + g);
      // below < 0 || (above >= 0 && y - above <= below - y); rows are small,
      // so the differences cannot overflow.
      const __m256i noBelow = _mm256_cmpgt_epi32(_mm256_setzero_si256(), below);
      const __m256i hasAbove = _mm256_cmpgt_epi32(above, none);
      const __m256i belowNearer =
          _mm256_cmpgt_epi32(_mm256_sub_epi32(row, above), _mm256_sub_epi32(below, row));
      const __m256i takeAbove =
          _mm256_or_si256(noBelow, _mm256_andnot_si256(belowNearer, hasAbove));
      putRow(out + g, _mm256_blendv_epi8(below, above, takeAbove), aligned);
    }
  }
  // Streamed stores are not ordered with later ones; the row pass, on other
  // threads, reads these rows.
  _mm_sfence();
}

// 64 columns a strip, sixteen a vector, for grids of at most kMaxShortRows
// rows: their rows fit 16-bit lanes, so each vector takes twice the columns
// of byteStripAvx2 (the same selections, lane by lane), and each row of the
// strip reads one whole 64-byte line of classes where the rows are aligned.
constexpr std::int32_t kShortStripColumns = 64;
constexpr int kShortGroups = kShortStripColumns / 16;

struct ShortStripRow {
  std::int16_t above[kShortStripColumns];
  std::uint8_t isOne[kShortStripColumns];
};

// Two masks of 32 class bytes as four groups of sixteen 16-bit lanes.
__attribute__((target("avx2"))) inline void shortClasses(__m256i low, __m256i high,
                                                         __m256i (&one)[kShortGroups]) {
  one[0] = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(low));
  one[1] = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(low, 1));
  one[2] = _mm256_cvtepi8_epi16(_mm256_castsi256_si128(high));
  one[3] = _mm256_cvtepi8_epi16(_mm256_extracti128_si256(high, 1));
}

// With far flags (WithFlags), rows of the strip that are all of one class
// and far (see FarStrips) get flag 1 and no stores; the others flag 0.
template <bool WithFlags>
__attribute__((target("avx2"))) void shortStripAvx2(const ClassGrid &grid, std::int32_t sx,
                                                    std::int16_t *nearestRow,
                                                    const FarStrips &far) {
  const __m256i none = _mm256_set1_epi16(-1);
  std::int16_t *const first = nearestRow + sx;
  const std::ptrdiff_t width = grid.width;
  const bool aligned = reinterpret_cast<std::uintptr_t>(first) % 32 == 0 && width % 16 == 0;
  ShortStripRow *const packed = packedRows<ShortStripRow>(grid.height);
  const std::uint8_t *const classes = grid.base + sx;
  __m256i last0[kShortGroups];
  __m256i last1[kShortGroups];
  __m256i one[kShortGroups];
  for (int g = 0; g < kShortGroups; ++g) last0[g] = last1[g] = none;
  for (std::int32_t y = 0; y < grid.height; ++y) {
    const std::uint8_t *const in = classes + static_cast<std::ptrdiff_t>(y) * grid.rowStride;
    if (grid.height - y > kFetchAhead) {
      const std::uint8_t *const ahead = in + kFetchAhead * grid.rowStride;
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + kShortStripColumns - 1);  // the line the strip ends in
    }
    ShortStripRow &r = packed[y];
    const __m256i low = classMask(grid, loadBytes(in));
    const __m256i high = classMask(grid, loadBytes(in + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(r.isOne), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(r.isOne + 32), high);
    shortClasses(low, high, one);
    const __m256i row = _mm256_set1_epi16(static_cast<std::int16_t>(y));
    auto *above = reinterpret_cast<__m256i *>(r.above);
    for (int g = 0; g < kShortGroups; ++g) {
      _mm256_storeu_si256(above + g, _mm256_blendv_epi8(last1[g], last0[g], one[g]));
      last0[g] = _mm256_blendv_epi8(row, last0[g], one[g]);
      last1[g] = _mm256_blendv_epi8(last1[g], row, one[g]);
    }
  }
  for (int g = 0; g < kShortGroups; ++g) last0[g] = last1[g] = none;
  std::uint8_t *const flags =
      WithFlags ? far.flags + static_cast<std::ptrdiff_t>(sx / kFarStripColumns) * far.stride
                : nullptr;
  const __m256i reach = _mm256_set1_epi16(static_cast<std::int16_t>(far.reach));
  for (std::int32_t y = grid.height - 1; y >= 0; --y) {
    const ShortStripRow &r = packed[y];
    const __m256i lowOne = loadBytes(r.isOne);
    const __m256i highOne = loadBytes(r.isOne + 32);
    shortClasses(lowOne, highOne, one);
    const __m256i row = _mm256_set1_epi16(static_cast<std::int16_t>(y));
    const auto *fromAbove = reinterpret_cast<const __m256i *>(r.above);
    auto *out = reinterpret_cast<__m256i *>(first + y * width);
    __m256i nearest[kShortGroups];
    __m256i allFar = none;
    for (int g = 0; g < kShortGroups; ++g) {
      const __m256i below = _mm256_blendv_epi8(last1[g], last0[g], one[g]);
      last0[g] = _mm256_blendv_epi8(row, last0[g], one[g]);
      last1[g] = _mm256_blendv_epi8(last1[g], row, one[g]);
      const __m256i above = _mm256_loadu_si256(fromAbove + g);
      // As in byteStripAvx2. Rows are at most 32766 and at least -1, so the
      // differences stay within 16 bits.
      const __m256i noBelow = _mm256_cmpgt_epi16(_mm256_setzero_si256(), below);
      const __m256i hasAbove = _mm256_cmpgt_epi16(above, none);
      const __m256i belowNearer =
          _mm256_cmpgt_epi16(_mm256_sub_epi16(row, above), _mm256_sub_epi16(below, row));
      const __m256i takeAbove =
          _mm256_or_si256(noBelow, _mm256_andnot_si256(belowNearer, hasAbove));
      nearest[g] = _mm256_blendv_epi8(below, above, takeAbove);
      if constexpr (WithFlags) {
        // No row, or one more than reach rows away; |y - row| fits as above.
        const __m256i isFar = _mm256_or_si256(
            _mm256_cmpeq_epi16(nearest[g], none),
            _mm256_cmpgt_epi16(_mm256_abs_epi16(_mm256_sub_epi16(row, nearest[g])), reach));
        allFar = _mm256_and_si256(allFar, isFar);
      }
    }
    if constexpr (WithFlags) {
      const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(lowOne));
      const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(highOne));
      const bool oneClass = (lowBits & highBits) == 0xFFFFFFFFu || (lowBits | highBits) == 0;
      const bool skip = oneClass && _mm256_movemask_epi8(allFar) == -1;
      flags[y] = skip ? 1 : 0;
      if (skip) {
        continue;
      }
    }
    for (int g = 0; g < kShortGroups; ++g) {
      putRow(out + g, nearest[g], aligned);
    }
  }
  _mm_sfence();  // as in byteStripAvx2
}

// Flag 0 for the whole strips in [x0, x1) of every row: their rows were all
// written.
void clearFarFlags(const ClassGrid &grid, std::int32_t x0, std::int32_t x1, const FarStrips &far) {
  const std::int32_t strips = grid.width / kFarStripColumns;
  const std::int32_t k0 = (x0 + kFarStripColumns - 1) / kFarStripColumns;
  const std::int32_t k1 = std::min(strips, x1 / kFarStripColumns);
  for (std::int32_t k = k0; k < k1; ++k) {
    std::fill_n(far.flags + static_cast<std::ptrdiff_t>(k) * far.stride, grid.height,
                std::uint8_t{0});
  }
}

template <typename Row>
void columnsOf(const ClassGrid &grid, std::int32_t x0, std::int32_t x1, Row *nearestRow,
               const FarStrips &far = {}) {
  if (grid.step == 4) {
    columnsImpl<4>(grid, x0, x1, nearestRow);
  } else if (grid.step == 1) {
    std::int32_t sx = x0;
    if (grid.allowAvx2 && hasAvx2()) {
      // The columns short of a whole strip take the scalar loop.
      if constexpr (sizeof(Row) == 2) {
        static_assert(kShortStripColumns == kFarStripColumns, "a flag per strip");
        for (; x1 - sx >= kShortStripColumns; sx += kShortStripColumns) {
          if (far.flags != nullptr) {
            shortStripAvx2<true>(grid, sx, nearestRow, far);
          } else {
            shortStripAvx2<false>(grid, sx, nearestRow, far);
          }
        }
      } else {
        for (; x1 - sx >= kStripColumns; sx += kStripColumns) byteStripAvx2(grid, sx, nearestRow);
      }
    }
    columnsImpl<1>(grid, sx, x1, nearestRow);
    if (far.flags != nullptr) {
      clearFarFlags(grid, sx, x1, far);
    }
  } else {
    columnsImpl<0>(grid, x0, x1, nearestRow);
    if (far.flags != nullptr) {
      clearFarFlags(grid, x0, x1, far);
    }
  }
}

}  // namespace

void nearestOtherInColumns(const ClassGrid &grid, std::int32_t x0, std::int32_t x1,
                           std::int32_t *nearestRow) {
  columnsOf(grid, x0, x1, nearestRow);
}

void nearestOtherInColumns(const ClassGrid &grid, std::int32_t x0, std::int32_t x1,
                           std::int16_t *nearestRow, const FarStrips &far) {
  if (grid.height > kMaxShortRows) {
    throw std::invalid_argument("too many rows for 16-bit nearest rows");
  }
  // A strip's flags belong to the one call that covers it.
  if (far.flags != nullptr &&
      (x0 % kFarStripColumns != 0 || (x1 % kFarStripColumns != 0 && x1 != grid.width))) {
    throw std::invalid_argument("far flags need columns from strip bounds");
  }
  if (far.flags != nullptr && far.stride < grid.height) {
    throw std::invalid_argument("far flags need a stride of at least the height");
  }
  columnsOf(grid, x0, x1, nearestRow, far);
}

}  // namespace refhost
