#include "refhost/distance_transform.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "refhost/thread_pool.h"

namespace refhost {
namespace {

// Columns handled together by the column pass: the per-column state of a
// strip stays in L1 while the pass walks down the rows.
constexpr std::int32_t kStripColumns = 256;

// Below this size every product of the row pass fits in 64 bits
// ((w^2 + h^2) * 2w < 2^63); larger grids use 128-bit products.
constexpr std::int32_t kNarrowLimit = std::int32_t{1} << 20;

template <std::int32_t Step>
void columnsImpl(const ClassGrid &grid, std::int32_t x0, std::int32_t x1,
                 std::int32_t *nearestRow) {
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
      std::int32_t *out = nearestRow + static_cast<std::ptrdiff_t>(y) * width + sx;
      for (std::int32_t i = 0; i < n; ++i) {
        const bool one = in[static_cast<std::ptrdiff_t>(i) * step] >= threshold;
        out[i] = one ? last0[i] : last1[i];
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
      std::int32_t *out = nearestRow + static_cast<std::ptrdiff_t>(y) * width + sx;
      for (std::int32_t i = 0; i < n; ++i) {
        const bool one = in[static_cast<std::ptrdiff_t>(i) * step] >= threshold;
        const std::int32_t below = one ? last0[i] : last1[i];
        last0[i] = one ? last0[i] : y;
        last1[i] = one ? y : last1[i];
        const std::int32_t above = out[i];
        const bool takeAbove = below < 0 || (above >= 0 && y - above <= below - y);
        out[i] = takeAbove ? above : below;
      }
    }
  }
}

template <typename Wide>
void rowImpl(std::int32_t y, std::int32_t width, const std::uint8_t *cls,
             const std::int32_t *nearestRowOfRow, std::uint8_t target, RowScratch &s,
             std::int64_t *distance2, std::int32_t *nearestX) {
  const auto size = static_cast<std::size_t>(width);
  if (s.column.size() < size) {
    s.column.resize(size);
    s.apexHeight.resize(size);
    s.key.resize(size);
    s.startNum.resize(size);
    s.startDen.resize(size);
  }
  std::int32_t *column = s.column.data();
  std::int64_t *apex = s.apexHeight.data();
  std::int64_t *key = s.key.data();
  std::int64_t *startNum = s.startNum.data();
  std::int64_t *startDen = s.startDen.data();
  const std::uint8_t feature = target == 0 ? 1 : 0;

  // Lower envelope of the parabolas (x - q)^2 + f(q), q ascending.
  std::int32_t m = 0;
  for (std::int32_t q = 0; q < width; ++q) {
    std::int64_t f = 0;
    if (cls[q] == feature) {
      // Inside a run of features a parabola only leads within the run, where
      // nothing is asked, so only the run's ends enter the envelope.
      if (q > 0 && q + 1 < width && cls[q - 1] == feature && cls[q + 1] == feature) {
        continue;
      }
    } else {
      const std::int32_t r = nearestRowOfRow[q];
      if (r < 0) {
        continue;
      }
      const std::int64_t dy = std::int64_t{y} - r;
      f = dy * dy;
    }
    const std::int64_t k = f + std::int64_t{q} * q;
    std::int64_t num = 0;
    std::int64_t den = 0;
    while (m > 0) {
      // The new parabola is strictly lower right of num / den.
      num = k - key[m - 1];
      den = 2 * (std::int64_t{q} - column[m - 1]);
      if (m == 1 || Wide{num} * startDen[m - 1] > Wide{startNum[m - 1]} * den) {
        break;
      }
      // The top parabola would lead nowhere: at its own start the one below
      // it ties and has the smaller column.
      --m;
    }
    column[m] = q;
    apex[m] = f;
    key[m] = k;
    startNum[m] = num;
    startDen[m] = den;
    ++m;
  }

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
    while (lead + 1 < m && Wide{startNum[lead + 1]} < Wide{x} * startDen[lead + 1]) {
      ++lead;
    }
    const std::int64_t dx = std::int64_t{x} - column[lead];
    distance2[x] = dx * dx + apex[lead];
    nearestX[x] = column[lead];
  }
}

}  // namespace

void nearestOtherInColumns(const ClassGrid &grid, std::int32_t x0, std::int32_t x1,
                           std::int32_t *nearestRow) {
  if (grid.step == 4) {
    columnsImpl<4>(grid, x0, x1, nearestRow);
  } else if (grid.step == 1) {
    columnsImpl<1>(grid, x0, x1, nearestRow);
  } else {
    columnsImpl<0>(grid, x0, x1, nearestRow);
  }
}

void nearestOtherInRow(std::int32_t y, std::int32_t width, std::int32_t height,
                       const std::uint8_t *cls, const std::int32_t *nearestRowOfRow,
                       std::uint8_t target, RowScratch &scratch, std::int64_t *distance2,
                       std::int32_t *nearestX) {
  if (width <= kNarrowLimit && height <= kNarrowLimit) {
    rowImpl<std::int64_t>(y, width, cls, nearestRowOfRow, target, scratch, distance2, nearestX);
  } else {
    __extension__ using Int128 = __int128;
    rowImpl<Int128>(y, width, cls, nearestRowOfRow, target, scratch, distance2, nearestX);
  }
}

DistanceField distanceTransform(const FeatureMask &mask, int threads) {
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
  parallelBlocks(threads, width, kStripColumns, [&](std::int64_t b, std::int64_t e) {
    nearestOtherInColumns(grid, static_cast<std::int32_t>(b), static_cast<std::int32_t>(e),
                          nearestRow.data());
  });
  parallelBlocks(threads, height, 16, [&](std::int64_t b, std::int64_t e) {
    RowScratch scratch;
    for (auto y = static_cast<std::int32_t>(b); y < e; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      const std::uint8_t *rowCls = cls.data() + at;
      const std::int32_t *rowNearest = nearestRow.data() + at;
      nearestOtherInRow(y, width, height, rowCls, rowNearest, 0, scratch,
                        field.distance2.data() + at, field.nearestX.data() + at);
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
