#include "refhost/near_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using refhost::kNearExact;
using refhost::nearRowAvx2;

struct Row {
  std::int32_t y = 0;
  std::vector<std::uint8_t> cls;
  std::vector<std::int16_t> rows;  // the column pass's nearest rows, -1 for none
};

struct Exact {
  std::int64_t distance2 = 0;
  std::int32_t column = 0;
};

// Over every column of the row, ties to the smaller column.
Exact exactNearest(const Row &r, std::int32_t x) {
  Exact best{std::numeric_limits<std::int64_t>::max(), -1};
  const auto width = static_cast<std::int32_t>(r.cls.size());
  for (std::int32_t q = 0; q < width; ++q) {
    std::int64_t f = 0;
    if (r.cls[q] == r.cls[x]) {
      if (r.rows[q] < 0) {
        continue;
      }
      const std::int64_t dy = r.y - r.rows[q];
      f = dy * dy;
    }
    const std::int64_t d2 = std::int64_t{x - q} * (x - q) + f;
    if (d2 < best.distance2) {
      best = Exact{d2, q};
    }
  }
  return best;
}

std::int32_t classChanges(const Row &r) {
  std::int32_t n = 0;
  for (std::size_t x = 1; x < r.cls.size(); ++x) {
    n += r.cls[x] != r.cls[x - 1] ? 1 : 0;
  }
  return n;
}

// Random classes; each column's nearest row mostly a row or two away, some
// none, some far beyond the 255 rows the step counts.
Row randomRow(std::mt19937 &rng, std::int32_t width, double insideShare, std::int32_t y) {
  Row r;
  r.y = y;
  std::bernoulli_distribution inside(insideShare);
  for (std::int32_t x = 0; x < width; ++x) {
    r.cls.push_back(inside(rng) ? 1 : 0);
    const std::uint32_t v = rng() % 16;
    std::int32_t row = -1;
    if (v < 10) {
      row = y + static_cast<std::int32_t>(v % 3) + 1;
      if (v % 2 == 0) {
        row = y - static_cast<std::int32_t>(v % 3) - 1;
      }
    } else if (v < 13) {
      row = y >= 300 ? y - 300 : y + 300;
    }
    if (row < 0 || row > 32766) {
      row = -1;
    }
    r.rows.push_back(static_cast<std::int16_t>(row));
  }
  return r;
}

bool hasAvx2() {
  return __builtin_cpu_supports("avx2") != 0;
}

TEST(NearRow, MatchesTheExactNearestWhereItSucceedsAndFailsOnlyWhereItMust) {
  if (!hasAvx2()) {
    GTEST_SKIP() << "the near-row step needs AVX2";
  }
  std::mt19937 rng(7);
  int succeeded = 0;
  int failed = 0;
  for (const std::int32_t width : {1, 2, 3, 5, 17, 18, 19, 20, 33, 34, 35, 51, 64, 80, 203}) {
    for (const double share : {0.5, 0.2, 0.9}) {
      for (const std::int32_t y : {0, 7, 400, 32766}) {
        for (const bool settledFromNine : {false, true}) {
          SCOPED_TRACE(testing::Message() << "width " << width << " inside " << share << " y " << y
                                          << " settled from nine " << settledFromNine);
          const Row r = randomRow(rng, width, share, y);
          const auto n = static_cast<std::size_t>(width);
          std::vector<double> toOutside(n, -1.0);
          std::vector<double> toInside(n, -1.0);
          std::vector<std::int32_t> nearestX(n, -2);
          const bool ok = nearRowAvx2(y, width, r.cls.data(), r.rows.data(), settledFromNine,
                                      toOutside.data(), toInside.data(), nearestX.data());
          bool allNear = true;
          for (std::int32_t x = 0; x < width; ++x) {
            allNear = allNear && exactNearest(r, x).distance2 <= kNearExact;
          }
          const bool fine = classChanges(r) >= width / 8;
          ASSERT_EQ(ok, fine && (settledFromNine || allNear));
          if (!ok) {
            ++failed;
            continue;
          }
          ++succeeded;
          for (std::int32_t x = 0; x < width; ++x) {
            const Exact e = exactNearest(r, x);
            if (e.distance2 <= kNearExact) {
              EXPECT_EQ(toOutside[x], static_cast<double>(e.distance2)) << "x " << x;
              EXPECT_EQ(toInside[x], static_cast<double>(e.distance2)) << "x " << x;
              EXPECT_EQ(nearestX[x], e.column) << "x " << x;
            } else {
              // Past the exact range only "9 or more" matters.
              EXPECT_GE(toOutside[x], 9.0) << "x " << x;
              EXPECT_GE(toInside[x], 9.0) << "x " << x;
            }
          }
        }
      }
    }
  }
  // Both outcomes were met, so neither check above went untested.
  EXPECT_GT(succeeded, 20);
  EXPECT_GT(failed, 20);
}

TEST(NearRow, TiesGoToTheSmallerColumn) {
  if (!hasAvx2()) {
    GTEST_SKIP() << "the near-row step needs AVX2";
  }
  // Classes in pairs, 0 0 1 1 0 0 ...: each pixel has the other class one
  // or two columns away. Every column's nearest row is 3 rows away, so the
  // row itself gives every distance below 9.
  constexpr std::int32_t kWidth = 40;
  Row r;
  r.y = 10;
  for (std::int32_t x = 0; x < kWidth; ++x) {
    r.cls.push_back(static_cast<std::uint8_t>((x / 2) % 2));
    r.rows.push_back(13);
  }
  // Column 21 (class 0, with class 1 at 22) gets a pixel of class 1 right
  // above it: its own column at distance 1 ties with 22 and is the smaller.
  r.rows[21] = 9;
  // Column 30 (class 1) becomes an island: class 0 at 29 and at 31.
  r.cls[31] = 0;
  std::vector<double> toOutside(kWidth);
  std::vector<double> toInside(kWidth);
  std::vector<std::int32_t> nearestX(kWidth);
  ASSERT_TRUE(nearRowAvx2(r.y, kWidth, r.cls.data(), r.rows.data(), false, toOutside.data(),
                          toInside.data(), nearestX.data()));
  for (std::int32_t x = 0; x < kWidth; ++x) {
    const Exact e = exactNearest(r, x);
    EXPECT_EQ(toOutside[x], static_cast<double>(e.distance2)) << "x " << x;
    EXPECT_EQ(nearestX[x], e.column) << "x " << x;
  }
  EXPECT_EQ(toOutside[20], 1.0);
  EXPECT_EQ(nearestX[20], 19);
  EXPECT_EQ(toOutside[21], 1.0);
  EXPECT_EQ(nearestX[21], 21);
  EXPECT_EQ(toOutside[30], 1.0);
  EXPECT_EQ(nearestX[30], 29);
  // Column 32, between 30 and 34, has both two columns away: the left one.
  EXPECT_EQ(toOutside[32], 4.0);
  EXPECT_EQ(nearestX[32], 30);
}

}  // namespace
