#include "refhost/distance_transform.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "refhost/thread_pool.h"

namespace refhost {
namespace {

// Below this size every product of the row pass fits in 64 bits
// ((w^2 + h^2) * 2w < 2^63); larger grids use 128-bit products.
constexpr std::int32_t kNarrowLimit = std::int32_t{1} << 20;

bool isNarrow(std::int32_t width, std::int32_t height, RowArithmetic arithmetic) {
  return arithmetic == RowArithmetic::automatic && width <= kNarrowLimit && height <= kNarrowLimit;
}

bool hasAvx2() {
  return __builtin_cpu_supports("avx2") != 0;
}

// No reach: every column is looked at.
constexpr std::int32_t kNoReach = -2;

// Beyond this reach few blocks can be passed over on an ordinary layer, and
// the attempts cost more than they save (radius 500: 10.8 against 10.2 ms
// for mode 'a' at 1920 x 1080, with the fade's own test).
constexpr std::int32_t kMaxSkipReach = 64;

// From column q on, sixteen columns at a time, skips blocks whose columns
// are all of the target class and none of which has a nearest row within
// reach (|y - row| <= reach, row >= 0): none of them enters the envelope.
// Returns the first column not skipped.
__attribute__((target("avx2"))) std::int32_t skipFarColumns(std::int32_t q, std::int32_t width,
                                                            const std::uint8_t *cls,
                                                            const std::int16_t *nearestRowOfRow,
                                                            std::int32_t y, std::int32_t reach,
                                                            std::uint8_t target) {
  const __m256i targets = _mm256_set1_epi16(target);
  const __m256i row = _mm256_set1_epi16(static_cast<std::int16_t>(y));
  const __m256i reaches = _mm256_set1_epi16(static_cast<std::int16_t>(reach));
  const __m256i none = _mm256_set1_epi16(-1);
  for (; width - q >= 16; q += 16) {
    const __m256i c =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(cls + q)));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(nearestRowOfRow + q));
    // y - r fits: both are rows of a grid of at most 32767 rows, r >= -1.
    const __m256i far = _mm256_cmpgt_epi16(_mm256_abs_epi16(_mm256_sub_epi16(row, r)), reaches);
    const __m256i skipped = _mm256_and_si256(_mm256_cmpeq_epi16(c, targets),
                                             _mm256_or_si256(far, _mm256_cmpeq_epi16(r, none)));
    if (_mm256_movemask_epi8(skipped) != -1) {
      break;
    }
  }
  return q;
}

// Runs of the other class at least this long are left out of the layout.
// Shorter ones are filled over: over a layer of noise, where runs are a few
// pixels long and end everywhere, leaving every run out made the pass
// slower than the columns it saved.
constexpr std::int32_t kLongRun = 32;

// Out of line and cold: inlined, the vector's growth took registers from
// the loop that builds the envelope, and over a layer of noise (mode 'o',
// radius 1, one thread) the pass ran 5 to 10 % slower.
__attribute__((noinline, cold)) void noteLongRun(RowScratch &s, std::int32_t first) {
  s.longRuns.push_back(first);
}

// Builds the lower envelope of the parabolas (x - q)^2 + f(q), q ascending,
// into the scratch; returns how many parabolas it holds.
// Parabolas whose apex is at least exactBelow are left out: every value they
// give is at least that, so they can only lead where the true distance is
// at least exactBelow too, and any parabola there gives a value that high.
// With 16-bit rows and a reach of at least 0 (reachBelow(exactBelow), AVX2),
// runs of such columns are passed over sixteen at a time, and strips the
// column pass flagged as far (`far`, the row's flags, or none) whole.
// WithFar: `far` may have flags. A separate copy, so that rows without
// flags keep the loop they had.
template <typename Wide, bool WithFar = false, typename Row>
std::int32_t buildEnvelope(std::int32_t y, std::int32_t width, const std::uint8_t *cls,
                           const Row *nearestRowOfRow, std::uint8_t target, RowScratch &s,
                           std::int64_t exactBelow = kNoFeature, std::int32_t reach = kNoReach,
                           FarFlagsOfRow far = {}) {
  const auto size = static_cast<std::size_t>(width) + 1;
  if (s.envelope.size() < size) {
    s.envelope.resize(size);
  }
  s.longRuns.clear();
  Parabola *e = s.envelope.data();
  std::int32_t m = 0;
  // The top parabola's fields stay in registers: reading them back from the
  // entry just written would put a store-to-load round trip on every push.
  // The bottom entry's start is -1 / 0, which every new parabola passes (its
  // den is positive), so the loop needs no test for the stack's end.
  std::int64_t topKey = 0;
  std::int64_t topStartNum = -1;
  std::int64_t topStartDen = 0;
  std::int32_t topColumn = 0;
  const auto push = [&](std::int32_t q, std::int64_t f) {
    const std::int64_t k = f + std::int64_t{q} * q;
    std::int64_t num = -1;
    std::int64_t den = 0;
    if (m > 0) {
      for (;;) {
        // The new parabola is strictly lower right of num / den.
        num = k - topKey;
        den = 2 * (std::int64_t{q} - topColumn);
        if (Wide{num} * topStartDen > Wide{topStartNum} * den) {
          break;
        }
        // The top parabola would lead nowhere: at its own start the one below
        // it ties and has the smaller column.
        --m;
        const Parabola &below = e[m - 1];
        topKey = below.key;
        topStartNum = below.startNum;
        topStartDen = below.startDen;
        topColumn = below.column;
      }
    }
    Parabola &p = e[m];
    p.key = k;
    p.apex = f;
    p.startNum = num;
    p.startDen = den;
    p.column = q;
    ++m;
    topKey = k;
    topStartNum = num;
    topStartDen = den;
    topColumn = q;
  };

  const std::uint8_t feature = target == 0 ? 1 : 0;
  std::int32_t q = 0;
  // Where skipping is tried next; with flags but no reach, never.
  std::int32_t tryFrom = WithFar && reach == kNoReach ? width : 0;
  std::int32_t backOff = 16;
  // The first column of the first far strip at or after `from`'s strip
  // start rounded up, or width.
  const std::int32_t strips = width / kFarStripColumns;
  const auto nextFar = [&](std::int32_t from) {
    std::int32_t k = (from + kFarStripColumns - 1) / kFarStripColumns;
    while (k < strips && far.at[k * far.stride] == 0) {
      ++k;
    }
    return k < strips ? k * kFarStripColumns : width;
  };
  // No column at or after farStart is read before it is checked: its strip
  // may hold rows the column pass did not write.
  std::int32_t farStart = WithFar && far.at != nullptr ? nextFar(0) : width;
  // A column asking for a distance enters the envelope unless it is known to
  // be too far.
  const auto visit = [&](std::int32_t column) {
    const std::int32_t r = nearestRowOfRow[column];
    if (r >= 0) {
      const std::int64_t dy = std::int64_t{y} - r;
      if (dy * dy < exactBelow) {
        push(column, dy * dy);
      }
    }
  };
  while (q < width) {
    if (cls[q] == feature) {
      // Inside a run of features a parabola only leads within the run, where
      // nothing is asked, so only the run's ends enter the envelope.
      const void *other = std::memchr(cls + q, target, static_cast<std::size_t>(width - q));
      const std::int32_t end =
          other == nullptr
              ? width
              : static_cast<std::int32_t>(static_cast<const std::uint8_t *>(other) - cls);
      push(q, 0);
      if (end - q >= kLongRun) [[unlikely]] {
        // Neither end is ever popped: each gives 0 at its own column, which
        // no other parabola does. So the last lands right above the first.
        noteLongRun(s, m - 1);
      }
      if (end - 1 > q) {
        push(end - 1, 0);
      }
      q = end;
      continue;
    }
    if constexpr (std::is_same_v<Row, std::int16_t>) {
      if (reach != kNoReach || (WithFar && far.at != nullptr)) {
        // One test a column for both the next far strip and the next try.
        // Without flags farStart is width and its tests go.
        const auto nextCheck = [&] { return WithFar ? std::min(tryFrom, farStart) : tryFrom; };
        std::int32_t check = nextCheck();
        while (q < width && cls[q] != feature) {
          if (q >= check) {
            if constexpr (WithFar) {
              if (q >= farStart) {
                // A column of the target class lies in a far strip only at
                // its start: the strip is all of one class, so a run of
                // features ends at or before it. A strip passed inside a
                // run is behind.
                if (q == farStart) {
                  q += kFarStripColumns;
                }
                farStart = nextFar(q);
                check = nextCheck();
                continue;
              }
            }
            // Here q >= tryFrom, which is width without a reach.
            const std::int32_t limit = WithFar ? farStart : width;
            const std::int32_t next =
                skipFarColumns(q, limit, cls, nearestRowOfRow, y, reach, target);
            if (next != q) {
              // The block at next has a column to look at, unless the far
              // strip there stopped the search.
              tryFrom = next < limit ? next + 16 : next;
              backOff = 16;
              q = next;
              check = nextCheck();
              continue;
            }
            // Within a band most blocks have such a column: try less often.
            tryFrom = q + backOff;
            backOff = std::min(backOff * 2, 512);
            check = nextCheck();
          }
          visit(q);
          ++q;
        }
        continue;
      }
    }
    for (; q < width && cls[q] != feature; ++q) {
      visit(q);
    }
  }
  return m;
}

template <typename Wide>
void rowImpl(std::int32_t y, std::int32_t width, const std::uint8_t *cls,
             const std::int32_t *nearestRowOfRow, std::uint8_t target, RowScratch &s,
             std::int64_t *distance2, std::int32_t *nearestX) {
  const std::int32_t m = buildEnvelope<Wide>(y, width, cls, nearestRowOfRow, target, s);
  const Parabola *e = s.envelope.data();
  std::int32_t lead = 0;
  for (std::int32_t x = 0; x < width; ++x) {
    if (cls[x] != target) {
      continue;
    }
    if (m == 0) {
      distance2[x] = kNoFeature;
      nearestX[x] = -1;
      continue;
    }
    // Advance while the next parabola starts strictly left of x; on an exact
    // tie the smaller column keeps the pixel.
    while (lead + 1 < m && Wide{e[lead + 1].startNum} < Wide{x} * e[lead + 1].startDen) {
      ++lead;
    }
    const std::int64_t dx = std::int64_t{x} - e[lead].column;
    distance2[x] = dx * dx + e[lead].apex;
    nearestX[x] = e[lead].column;
  }
}

// floor(num / den) for den > 0.
std::int64_t floorDiv(std::int64_t num, std::int64_t den) {
  const std::int64_t q = num / den;
  return (num % den != 0 && num < 0) ? q - 1 : q;
}

// The parabolas' starts as whole columns: parabola k leads on
// [firstColumn[k], firstColumn[k + 1]), clamped to the row. It leads right of
// startNum / startDen, so from floor(start) + 1 on.
template <bool Narrow>
void wholeStarts(std::int32_t m, std::int32_t width, RowScratch &s) {
  Parabola *e = s.envelope.data();
  e[0].firstColumn = 0;
  for (std::int32_t k = 1; k < m; ++k) {
    std::int64_t start = 0;
    if constexpr (Narrow) {
      // |num| < 2^53: the rounded quotient never crosses a whole number, so
      // its floor is the exact one.
      // Truncated and stepped down where it was negative, since a call to
      // floor costs more than the rest of the loop.
      const double quotient =
          static_cast<double>(e[k].startNum) / static_cast<double>(e[k].startDen);
      const auto whole = static_cast<std::int64_t>(quotient);
      start = whole - (static_cast<double>(whole) > quotient ? 1 : 0) + 1;
    } else {
      start = floorDiv(e[k].startNum, e[k].startDen) + 1;
    }
    e[k].firstColumn = static_cast<std::int32_t>(std::clamp<std::int64_t>(start, 0, width));
  }
  e[m].firstColumn = width;
}

// The columns [from, to) a segment fills.
struct Span {
  std::int32_t from = 0;
  std::int32_t to = 0;
};

// The segments of a laid-out envelope in order, each with the columns it
// fills: where its parabola leads, less the long runs. A run's first column
// leads at itself and stops short of the run's last one (which gives 0
// there), and the last leads only right of the first, so a run cuts the end
// off two segments and leaves each in one piece.
class Segments {
 public:
  explicit Segments(const RowScratch &s)
      : e_(s.envelope.data()),
        run_(s.longRuns.data()),
        runsEnd_(s.longRuns.data() + s.longRuns.size()) {}

  // Segment k's columns; k counts up from 0 by one.
  Span at(std::int32_t k) {
    Span span{e_[k].firstColumn, e_[k + 1].firstColumn};
    if (run_ != runsEnd_ && k >= *run_) {
      if (k == *run_) {
        span.to = std::min(span.to, e_[k].column);
      } else {
        span.from = std::max(span.from, e_[k].column + 1);
        ++run_;
      }
    }
    return span;
  }

 private:
  const Parabola *e_;
  const std::int32_t *run_;
  const std::int32_t *runsEnd_;
};

// Narrow grids: (x - v)^2 + f is below 2^53 and computed exactly in doubles.
void fillNarrowBase(std::int32_t m, const RowScratch &s, double *distance2,
                    std::int32_t *nearestX) {
  const Parabola *e = s.envelope.data();
  Segments segments(s);
  for (std::int32_t k = 0; k < m; ++k) {
    const std::int32_t v = e[k].column;
    const auto f = static_cast<double>(e[k].apex);
    const auto [x0, x1] = segments.at(k);
    for (std::int32_t x = x0; x < x1; ++x) {
      const auto dx = static_cast<double>(x - v);
      distance2[x] = dx * dx + f;
    }
    if (nearestX != nullptr) {
      for (std::int32_t x = x0; x < x1; ++x) {
        nearestX[x] = v;
      }
    }
  }
}

// fillNarrowBase four columns a store. A segment's last store may run past its
// end; the segments tile the row in order, so the next one rewrites those
// columns if they are asked for. Only the row's end needs a guard. Rows
// without a long run, most rows of a layer of noise, skip the test for one
// at every segment.
template <bool WithColumns, bool WithRuns>
__attribute__((target("avx2"))) void fillNarrowAvx2(std::int32_t m, std::int32_t width,
                                                    const RowScratch &s, double *distance2,
                                                    std::int32_t *nearestX) {
  const Parabola *e = s.envelope.data();
  const __m256d steps = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  Segments segments(s);
  for (std::int32_t k = 0; k < m; ++k) {
    const std::int32_t v = e[k].column;
    const auto f = static_cast<double>(e[k].apex);
    const __m256d apex = _mm256_set1_pd(f);
    const __m128i column = _mm_set1_epi32(v);
    const Span span = WithRuns ? segments.at(k) : Span{e[k].firstColumn, e[k + 1].firstColumn};
    const std::int32_t x1 = span.to;
    std::int32_t x = span.from;
    for (; x < x1 && width - x >= 4; x += 4) {
      const __m256d dx = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(x - v)), steps);
      _mm256_storeu_pd(distance2 + x, _mm256_add_pd(_mm256_mul_pd(dx, dx), apex));
      if constexpr (WithColumns) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(nearestX + x), column);
      }
    }
    for (; x < x1; ++x) {
      const auto dx = static_cast<double>(x - v);
      distance2[x] = dx * dx + f;
      if constexpr (WithColumns) {
        nearestX[x] = v;
      }
    }
  }
}

void fillWide(std::int32_t m, const RowScratch &s, double *distance2, std::int32_t *nearestX) {
  const Parabola *e = s.envelope.data();
  Segments segments(s);
  for (std::int32_t k = 0; k < m; ++k) {
    const std::int32_t v = e[k].column;
    const std::int64_t f = e[k].apex;
    const Span span = segments.at(k);
    for (std::int32_t x = span.from; x < span.to; ++x) {
      const std::int64_t dx = std::int64_t{x} - v;
      distance2[x] = static_cast<double>(dx * dx + f);
      if (nearestX != nullptr) {
        nearestX[x] = v;
      }
    }
  }
}

template <typename Row>
bool envelopeOf(std::int32_t y, std::int32_t width, std::int32_t height, const std::uint8_t *cls,
                const Row *nearestRowOfRow, std::uint8_t target, RowScratch &scratch,
                double *distance2, std::int32_t *nearestX, RowArithmetic arithmetic,
                std::int64_t exactBelow, bool allowAvx2, FarFlagsOfRow far = {}) {
  const bool narrow = isNarrow(width, height, arithmetic);
  const bool avx2 = allowAvx2 && hasAvx2();
  std::int32_t reach = kNoReach;
  if (std::is_same_v<Row, std::int16_t> && avx2) {
    const std::int32_t r = reachBelow(exactBelow);
    reach = r <= kMaxSkipReach ? r : kNoReach;
  }
  std::int32_t m = 0;
  __extension__ using Int128 = __int128;
  if (narrow && far.at != nullptr) {
    m = buildEnvelope<std::int64_t, true>(y, width, cls, nearestRowOfRow, target, scratch,
                                          exactBelow, reach, far);
  } else if (narrow) {
    m = buildEnvelope<std::int64_t>(y, width, cls, nearestRowOfRow, target, scratch, exactBelow,
                                    reach);
  } else {
    m = buildEnvelope<Int128, true>(y, width, cls, nearestRowOfRow, target, scratch, exactBelow,
                                    reach, far);
  }
  if (m == 0) {
    return false;
  }
  if (narrow) {
    wholeStarts<true>(m, width, scratch);
    if (avx2) {
      const bool runs = !scratch.longRuns.empty();
      if (nearestX != nullptr) {
        if (runs) {
          fillNarrowAvx2<true, true>(m, width, scratch, distance2, nearestX);
        } else {
          fillNarrowAvx2<true, false>(m, width, scratch, distance2, nearestX);
        }
      } else if (runs) {
        fillNarrowAvx2<false, true>(m, width, scratch, distance2, nullptr);
      } else {
        fillNarrowAvx2<false, false>(m, width, scratch, distance2, nullptr);
      }
    } else {
      fillNarrowBase(m, scratch, distance2, nearestX);
    }
  } else {
    wholeStarts<false>(m, width, scratch);
    fillWide(m, scratch, distance2, nearestX);
  }
  return true;
}

}  // namespace

std::int32_t reachBelow(std::int64_t exactBelow) {
  constexpr std::int64_t kLongest = kMaxShortRows;
  if (exactBelow <= 0) {
    return -1;
  }
  if (exactBelow > kLongest * kLongest) {
    return kMaxShortRows;
  }
  auto d = static_cast<std::int64_t>(std::sqrt(static_cast<double>(exactBelow - 1)));
  while (d > 0 && d * d > exactBelow - 1) {
    --d;
  }
  while ((d + 1) * (d + 1) <= exactBelow - 1) {
    ++d;
  }
  return static_cast<std::int32_t>(d);
}

void nearestOtherInRow(std::int32_t y, std::int32_t width, std::int32_t height,
                       const std::uint8_t *cls, const std::int32_t *nearestRowOfRow,
                       std::uint8_t target, RowScratch &scratch, std::int64_t *distance2,
                       std::int32_t *nearestX, RowArithmetic arithmetic) {
  if (isNarrow(width, height, arithmetic)) {
    rowImpl<std::int64_t>(y, width, cls, nearestRowOfRow, target, scratch, distance2, nearestX);
  } else {
    __extension__ using Int128 = __int128;
    rowImpl<Int128>(y, width, cls, nearestRowOfRow, target, scratch, distance2, nearestX);
  }
}

bool envelopeOverRow(std::int32_t y, std::int32_t width, std::int32_t height,
                     const std::uint8_t *cls, const std::int32_t *nearestRowOfRow,
                     std::uint8_t target, RowScratch &scratch, double *distance2,
                     std::int32_t *nearestX, RowArithmetic arithmetic, std::int64_t exactBelow,
                     bool allowAvx2) {
  return envelopeOf(y, width, height, cls, nearestRowOfRow, target, scratch, distance2, nearestX,
                    arithmetic, exactBelow, allowAvx2);
}

bool envelopeOverRow(std::int32_t y, std::int32_t width, std::int32_t height,
                     const std::uint8_t *cls, const std::int16_t *nearestRowOfRow,
                     std::uint8_t target, RowScratch &scratch, double *distance2,
                     std::int32_t *nearestX, RowArithmetic arithmetic, std::int64_t exactBelow,
                     bool allowAvx2, FarFlagsOfRow farFlagsOfRow) {
  return envelopeOf(y, width, height, cls, nearestRowOfRow, target, scratch, distance2, nearestX,
                    arithmetic, exactBelow, allowAvx2, farFlagsOfRow);
}

DistanceField distanceTransform(const FeatureMask &mask, int threads, RowArithmetic arithmetic) {
  DistanceField field;
  if (mask.width < 0 || mask.height < 0) {
    return field;
  }
  const std::size_t count =
      static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height);
  if (mask.isFeature.size() < count) {
    return field;
  }
  field.width = mask.width;
  field.height = mask.height;
  field.distance2.assign(count, 0);
  field.nearestX.assign(count, -1);
  field.nearestY.assign(count, -1);
  if (count == 0) {
    return field;
  }
  const std::int32_t width = mask.width;
  const std::int32_t height = mask.height;

  // Class 1 = feature: any non-zero byte.
  std::vector<std::uint8_t> cls(count);
  for (std::size_t i = 0; i < count; ++i) {
    cls[i] = mask.isFeature[i] != 0 ? 1 : 0;
  }
  ClassGrid grid;
  grid.base = cls.data();
  grid.rowStride = width;
  grid.step = 1;
  grid.threshold = 1;
  grid.width = width;
  grid.height = height;
  std::vector<std::int32_t> nearestRow(count);
  parallelBlocks(threads, width, resolveThreadCount(threads) == 1 ? width : 64,
                 [&](std::int64_t b, std::int64_t e) {
                   nearestOtherInColumns(grid, static_cast<std::int32_t>(b),
                                         static_cast<std::int32_t>(e), nearestRow.data());
                 });
  parallelBlocks(threads, height, 16, [&](std::int64_t b, std::int64_t e) {
    RowScratch scratch;
    for (auto y = static_cast<std::int32_t>(b); y < e; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      const std::uint8_t *rowCls = cls.data() + at;
      const std::int32_t *rowNearest = nearestRow.data() + at;
      nearestOtherInRow(y, width, height, rowCls, rowNearest, 0, scratch,
                        field.distance2.data() + at, field.nearestX.data() + at, arithmetic);
      for (std::int32_t x = 0; x < width; ++x) {
        if (rowCls[x] != 0) {
          field.nearestX[at + static_cast<std::size_t>(x)] = x;
          field.nearestY[at + static_cast<std::size_t>(x)] = y;
          continue;
        }
        const std::int32_t nx = field.nearestX[at + static_cast<std::size_t>(x)];
        if (nx >= 0) {
          field.nearestY[at + static_cast<std::size_t>(x)] = rowCls[nx] != 0 ? y : rowNearest[nx];
        }
      }
    }
  });
  return field;
}

}  // namespace refhost
