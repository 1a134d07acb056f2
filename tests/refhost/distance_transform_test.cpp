#include "refhost/distance_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

using refhost::DistanceField;
using refhost::distanceTransform;
using refhost::FeatureMask;
using refhost::kNoFeature;

FeatureMask randomMask(std::int32_t w, std::int32_t h, double density, std::uint32_t seed) {
  FeatureMask mask;
  mask.width = w;
  mask.height = h;
  mask.isFeature.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::mt19937 rng(seed);
  std::bernoulli_distribution pick(density);
  for (auto &f : mask.isFeature) {
    f = pick(rng) ? static_cast<std::uint8_t>(1 + rng() % 255) : 0;  // any non-zero byte
  }
  return mask;
}

// O(n^2): every pixel against every feature, scanning columns then rows so
// that the first strict minimum is the tie-break the transform promises.
DistanceField bruteForce(const FeatureMask &mask) {
  DistanceField f;
  f.width = mask.width;
  f.height = mask.height;
  const std::size_t n = static_cast<std::size_t>(mask.width) * mask.height;
  f.distance2.assign(n, kNoFeature);
  f.nearestX.assign(n, -1);
  f.nearestY.assign(n, -1);
  for (std::int32_t y = 0; y < mask.height; ++y) {
    for (std::int32_t x = 0; x < mask.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * mask.width + x;
      for (std::int32_t fx = 0; fx < mask.width; ++fx) {
        for (std::int32_t fy = 0; fy < mask.height; ++fy) {
          if (mask.isFeature[static_cast<std::size_t>(fy) * mask.width + fx] == 0) {
            continue;
          }
          const std::int64_t d2 = std::int64_t{x - fx} * (x - fx) + std::int64_t{y - fy} * (y - fy);
          if (d2 < f.distance2[at]) {
            f.distance2[at] = d2;
            f.nearestX[at] = fx;
            f.nearestY[at] = fy;
          }
        }
      }
    }
  }
  return f;
}

int countDifferences(const DistanceField &got, const DistanceField &want) {
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.height, want.height);
  int bad = 0;
  for (std::size_t i = 0; i < want.distance2.size(); ++i) {
    if (got.distance2[i] != want.distance2[i] || got.nearestX[i] != want.nearestX[i] ||
        got.nearestY[i] != want.nearestY[i]) {
      if (bad < 5) {
        ADD_FAILURE() << "pixel " << i % static_cast<std::size_t>(want.width) << ","
                      << i / static_cast<std::size_t>(want.width) << ": d2 " << got.distance2[i]
                      << " at " << got.nearestX[i] << "," << got.nearestY[i] << ", want "
                      << want.distance2[i] << " at " << want.nearestX[i] << "," << want.nearestY[i];
      }
      ++bad;
    }
  }
  return bad;
}

TEST(DistanceTransform, MatchesBruteForceOnRandomMasks) {
  struct Case {
    std::int32_t w, h;
    double density;
  };
  // Sparse masks give long envelopes and many exact ties; dense ones many
  // short runs.
  const Case cases[] = {{1, 1, 0.5},    {1, 17, 0.2},  {23, 1, 0.2},  {9, 9, 0.02}, {16, 11, 0.05},
                        {31, 27, 0.01}, {31, 27, 0.3}, {40, 33, 0.9}, {64, 3, 0.1}, {3, 64, 0.1}};
  std::uint32_t seed = 100;
  for (const Case &c : cases) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message()
                   << c.w << "x" << c.h << " density " << c.density << " seed " << seed);
      const FeatureMask mask = randomMask(c.w, c.h, c.density, seed++);
      const DistanceField want = bruteForce(mask);
      EXPECT_EQ(countDifferences(distanceTransform(mask, 1), want), 0);
      EXPECT_EQ(countDifferences(distanceTransform(mask, 1, refhost::RowArithmetic::wide), want), 0)
          << "128-bit route";
    }
  }
}

TEST(DistanceTransform, TiesGoToTheSmallestColumnThenRow) {
  struct Case {
    const char *what;
    std::int32_t w, h;
    std::vector<std::pair<std::int32_t, std::int32_t>> features;
    std::int32_t qx, qy;
    std::int64_t wantD2;
    std::int32_t wantX, wantY;
  };
  const Case cases[] = {
      {"left and right", 5, 1, {{4, 0}, {0, 0}}, 2, 0, 4, 0, 0},
      {"above and below", 1, 5, {{0, 4}, {0, 0}}, 0, 2, 4, 0, 0},
      {"left beats above", 3, 3, {{1, 0}, {0, 1}}, 1, 1, 1, 0, 1},
      {"four diagonals", 3, 3, {{2, 2}, {2, 0}, {0, 2}, {0, 0}}, 1, 1, 2, 0, 0},
      {"3-4-5 against 5-0", 11, 10, {{10, 4}, {5, 9}, {8, 0}, {2, 0}}, 5, 4, 25, 2, 0},
      {"same column off axis", 11, 11, {{1, 8}, {9, 5}, {1, 2}}, 5, 5, 16, 9, 5},
      {"same column off axis, tied", 11, 11, {{1, 8}, {9, 2}, {1, 2}}, 5, 5, 25, 1, 2},
      {"equal distance 25 three ways", 11, 11, {{8, 9}, {10, 5}, {5, 0}}, 5, 5, 25, 5, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FeatureMask mask;
    mask.width = c.w;
    mask.height = c.h;
    mask.isFeature.assign(static_cast<std::size_t>(c.w) * c.h, 0);
    for (const auto &[x, y] : c.features) {
      mask.isFeature[static_cast<std::size_t>(y) * c.w + x] = 1;
    }
    const DistanceField f = distanceTransform(mask, 1);
    const std::size_t at = static_cast<std::size_t>(c.qy) * c.w + c.qx;
    EXPECT_EQ(f.distance2[at], c.wantD2);
    EXPECT_EQ(f.nearestX[at], c.wantX);
    EXPECT_EQ(f.nearestY[at], c.wantY);
  }
}

TEST(DistanceTransform, NoFeatureAllFeaturesAndMalformedMasks) {
  FeatureMask none;
  none.width = 6;
  none.height = 4;
  none.isFeature.assign(24, 0);
  const DistanceField empty = distanceTransform(none, 0);
  ASSERT_EQ(empty.distance2.size(), 24u);
  for (std::size_t i = 0; i < 24; ++i) {
    EXPECT_EQ(empty.distance2[i], kNoFeature);
    EXPECT_EQ(empty.nearestX[i], -1);
    EXPECT_EQ(empty.nearestY[i], -1);
  }

  FeatureMask all = none;
  all.isFeature.assign(24, 1);
  const DistanceField full = distanceTransform(all, 0);
  for (std::int32_t i = 0; i < 24; ++i) {
    EXPECT_EQ(full.distance2[static_cast<std::size_t>(i)], 0);
    EXPECT_EQ(full.nearestX[static_cast<std::size_t>(i)], i % 6);
    EXPECT_EQ(full.nearestY[static_cast<std::size_t>(i)], i / 6);
  }

  FeatureMask shortData = none;
  shortData.isFeature.resize(23);
  EXPECT_TRUE(distanceTransform(shortData, 1).distance2.empty());
  FeatureMask negative = none;
  negative.width = -6;
  EXPECT_TRUE(distanceTransform(negative, 1).distance2.empty());
  FeatureMask zero;
  zero.width = 0;
  zero.height = 5;
  const DistanceField z = distanceTransform(zero, 1);
  EXPECT_EQ(z.height, 5);
  EXPECT_TRUE(z.distance2.empty());
}

// Beyond 2^20 pixels in a direction the row pass needs 128-bit products;
// a one-pixel-thin mask reaches that size cheaply, in both orientations.
TEST(DistanceTransform, GridsLongerThanTwoToTheTwentyStayExact) {
  const std::int32_t n = (1 << 20) + 37;
  const std::vector<std::int32_t> features = {3, 400000, 400001, n - 2};
  for (const bool horizontal : {true, false}) {
    FeatureMask mask;
    mask.width = horizontal ? n : 1;
    mask.height = horizontal ? 1 : n;
    mask.isFeature.assign(static_cast<std::size_t>(n), 0);
    for (const std::int32_t at : features) {
      mask.isFeature[static_cast<std::size_t>(at)] = 1;
    }
    const DistanceField f = distanceTransform(mask, 0);
    int bad = 0;
    std::size_t next = 0;  // first feature at or after i
    for (std::int32_t i = 0; i < n; ++i) {
      while (next < features.size() && features[next] < i) {
        ++next;
      }
      std::int32_t best = -1;
      std::int64_t bestD = kNoFeature;
      for (std::size_t k : {next - 1, next}) {  // next - 1 wraps when next is 0
        if (k < features.size()) {
          const std::int64_t d = std::int64_t{features[k]} - i;
          if (d * d < bestD) {
            bestD = d * d;
            best = features[k];
          }
        }
      }
      const auto at = static_cast<std::size_t>(i);
      const std::int32_t gotPos = horizontal ? f.nearestX[at] : f.nearestY[at];
      const std::int32_t gotOther = horizontal ? f.nearestY[at] : f.nearestX[at];
      bad += (f.distance2[at] != bestD || gotPos != best || gotOther != 0) ? 1 : 0;
    }
    EXPECT_EQ(bad, 0) << (horizontal ? "one row" : "one column");
  }
}

TEST(DistanceTransform, SameFieldForEveryThreadCount) {
  const FeatureMask mask = randomMask(700, 500, 0.003, 9);
  const DistanceField serial = distanceTransform(mask, 1);
  for (int threads : {2, 8, 0}) {
    const DistanceField parallel = distanceTransform(mask, threads);
    EXPECT_EQ(parallel.distance2, serial.distance2) << threads;
    EXPECT_EQ(parallel.nearestX, serial.nearestX) << threads;
    EXPECT_EQ(parallel.nearestY, serial.nearestY) << threads;
  }
}

// The column pass in 16 bits gives the 32-bit rows at the tallest grid it
// takes (rows up to 32766 and the -1 of an empty column), on both routes,
// and refuses a taller one.
TEST(ColumnPass, ShortRowsMatchFullRowsUpToTheirLimit) {
  constexpr std::int32_t kW = 173;  // two 16-bit AVX2 strips, five 32-bit ones, scalar tails
  constexpr std::int32_t kH = refhost::kMaxShortRows;
  std::vector<std::uint8_t> cls(static_cast<std::size_t>(kW) * kH, 0);
  std::mt19937 rng(5);
  for (std::int32_t x = 1; x < kW; ++x) {  // column 0 stays of one class
    for (int k = 0; k < 3; ++k) {
      cls[static_cast<std::size_t>(rng() % kH) * kW + static_cast<std::size_t>(x)] = 1;
    }
  }
  cls[static_cast<std::size_t>(kH - 1) * kW + 7] = 1;  // the last row is someone's nearest
  refhost::ClassGrid grid;
  grid.base = cls.data();
  grid.rowStride = kW;
  grid.width = kW;
  grid.height = kH;
  for (const bool avx2 : {true, false}) {
    grid.allowAvx2 = avx2;
    std::vector<std::int32_t> full(cls.size());
    std::vector<std::int16_t> shortRows(cls.size());
    refhost::nearestOtherInColumns(grid, 0, kW, full.data());
    refhost::nearestOtherInColumns(grid, 0, kW, shortRows.data());
    EXPECT_EQ(std::vector<std::int32_t>(shortRows.begin(), shortRows.end()), full)
        << "avx2 " << avx2;

    // With far flags: a flagged strip's row is of one class with nothing
    // within reach and is left as it was; every other row is written. The
    // flags lie strip by strip, a stride apart; the bytes past each strip's
    // rows are not the pass's to write.
    constexpr std::int32_t kReach = 100;
    constexpr std::int16_t kUntouched = 12345;
    constexpr std::int32_t kStrips = kW / refhost::kFarStripColumns;
    constexpr std::ptrdiff_t kStride = kH + 3;
    constexpr std::uint8_t kUnset = 7;
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(kStrips * kStride), kUnset);
    std::vector<std::int16_t> withFlags(cls.size(), kUntouched);
    refhost::FarStrips far;
    far.flags = flags.data();
    far.stride = kStride;
    far.reach = kReach;
    refhost::nearestOtherInColumns(grid, 0, kW, withFlags.data(), far);
    int wrong = 0;
    int flagged = 0;
    for (std::int32_t y = 0; y < kH; ++y) {
      for (std::int32_t x = 0; x < kW; ++x) {
        const auto at = static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x);
        const std::int32_t strip = x / refhost::kFarStripColumns;
        const bool hasFlag = strip < kStrips;
        const std::uint8_t flag =
            hasFlag ? flags[static_cast<std::size_t>(strip * kStride + y)] : 0;
        wrong += withFlags[at] != (flag == 1 ? kUntouched : full[at]) ? 1 : 0;
        if (!hasFlag || x % refhost::kFarStripColumns != 0) {
          continue;
        }
        bool oneClass = true;
        bool nothingNear = true;
        for (std::int32_t i = 0; i < refhost::kFarStripColumns; ++i) {
          oneClass = oneClass && cls[at + static_cast<std::size_t>(i)] == cls[at];
          const std::int32_t row = full[at + static_cast<std::size_t>(i)];
          nothingNear = nothingNear && (row < 0 || std::abs(row - y) > kReach);
        }
        const int want = avx2 && oneClass && nothingNear ? 1 : 0;
        wrong += flag != want ? 1 : 0;
        flagged += flag;
      }
    }
    for (std::int32_t strip = 0; strip < kStrips; ++strip) {
      for (std::ptrdiff_t at = strip * kStride + kH; at < (strip + 1) * kStride; ++at) {
        wrong += flags[static_cast<std::size_t>(at)] != kUnset ? 1 : 0;
      }
    }
    EXPECT_EQ(wrong, 0) << "avx2 " << avx2;
    if (avx2) {
      EXPECT_GT(flagged, 0);
    }
    // A strip's flags belong to one call: columns that start inside a strip
    // are refused, as is a stride that would overlap two strips' flags.
    EXPECT_THROW(refhost::nearestOtherInColumns(grid, 1, kW, withFlags.data(), far),
                 std::invalid_argument);
    refhost::FarStrips overlapping = far;
    overlapping.stride = kH - 1;
    EXPECT_THROW(refhost::nearestOtherInColumns(grid, 0, kW, withFlags.data(), overlapping),
                 std::invalid_argument);
  }
  grid.height = kH + 1;
  std::vector<std::uint8_t> taller(static_cast<std::size_t>(kW) * (kH + 1), 0);
  grid.base = taller.data();
  std::vector<std::int16_t> rows(taller.size());
  EXPECT_THROW(refhost::nearestOtherInColumns(grid, 0, kW, rows.data()), std::invalid_argument);
}

// A row envelope told that distances from exactBelow on are not needed must
// still give every nearer pixel its exact distance and nearest column (the
// tie rule included), and no farther pixel a value below exactBelow. A row
// it leaves unwritten must be all of the target class, with no pixel nearer.
TEST(EnvelopeOverRow, ExactBelowTheCutAndNeverBelowItPastThat) {
  struct Case {
    std::int32_t w, h;
    double density;
    bool stripes;
  };
  // Sparse layers put most columns' vertical distances past the cut. Wide
  // stripes of either class give long runs whose neighbours' nearest pixel
  // lies across the stripe's edge in the same row, as at a layer's edge.
  const Case cases[] = {{37, 29, 0.02, false},
                        {37, 29, 0.3, false},
                        {70, 40, 0.005, false},
                        {70, 40, 0.97, false},
                        {150, 20, 0.02, true}};
  const std::int64_t cuts[] = {0, 1, 2, 5, 26, 401, kNoFeature};
  std::uint32_t seed = 900;
  int unwritten = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " density " << c.density << " stripes "
                                    << c.stripes << " seed " << seed);
    const FeatureMask mask = randomMask(c.w, c.h, c.density, seed++);
    const auto n = static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h);
    std::vector<std::uint8_t> cls(n);
    for (std::size_t i = 0; i < n; ++i) {
      cls[i] = mask.isFeature[i] != 0 ? 1 : 0;
    }
    if (c.stripes) {
      // Stripes 1 to 60 columns wide; the mask's sparse pixels flip some.
      std::mt19937 rng(seed);
      std::vector<std::uint8_t> stripe(static_cast<std::size_t>(c.w));
      std::uint8_t side = 0;
      for (std::int32_t x = 0; x < c.w;) {
        const std::int32_t end = std::min(c.w, x + 1 + static_cast<std::int32_t>(rng() % 60));
        std::fill(stripe.begin() + x, stripe.begin() + end, side);
        side ^= 1;
        x = end;
      }
      for (std::size_t i = 0; i < n; ++i) {
        cls[i] ^= stripe[i % static_cast<std::size_t>(c.w)];
      }
    }
    refhost::ClassGrid grid;
    grid.base = cls.data();
    grid.rowStride = c.w;
    grid.width = c.w;
    grid.height = c.h;
    std::vector<std::int32_t> rows(n);
    std::vector<std::int16_t> shortRows(n);
    refhost::nearestOtherInColumns(grid, 0, c.w, rows.data());
    refhost::nearestOtherInColumns(grid, 0, c.w, shortRows.data());
    refhost::RowScratch scratch;
    std::vector<std::int64_t> want(static_cast<std::size_t>(c.w));
    std::vector<std::int32_t> wantX(static_cast<std::size_t>(c.w));
    std::vector<double> got(static_cast<std::size_t>(c.w));
    std::vector<std::int32_t> gotX(static_cast<std::size_t>(c.w));
    int bad = 0;
    for (std::int32_t y = 0; y < c.h && bad < 5; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(c.w);
      for (const std::uint8_t target : {std::uint8_t{0}, std::uint8_t{1}}) {
        refhost::nearestOtherInRow(y, c.w, c.h, cls.data() + at, rows.data() + at, target, scratch,
                                   want.data(), wantX.data());
        for (const std::int64_t cut : cuts) {
          for (const int route : {0, 1, 2}) {
            // 32-bit rows, and 16-bit rows with and without AVX2.
            const bool sixteen = route > 0;
            const bool avx2 = route < 2;
            // No distance or column is negative: a target column the
            // envelope skipped shows.
            std::fill(got.begin(), got.end(), -1.0);
            std::fill(gotX.begin(), gotX.end(), -2);
            const bool wrote =
                sixteen ? refhost::envelopeOverRow(
                              y, c.w, c.h, cls.data() + at, shortRows.data() + at, target, scratch,
                              got.data(), gotX.data(), refhost::RowArithmetic::automatic, cut, avx2)
                        : refhost::envelopeOverRow(y, c.w, c.h, cls.data() + at, rows.data() + at,
                                                   target, scratch, got.data(), gotX.data(),
                                                   refhost::RowArithmetic::automatic, cut);
            unwritten += wrote ? 0 : 1;
            for (std::int32_t x = 0; x < c.w; ++x) {
              const auto i = static_cast<std::size_t>(x);
              if (!wrote) {
                // Nothing written: every pixel must be of the target class
                // and at least the cut away (none in reach, with no cut).
                const bool far = cls[at + i] == target && want[i] >= cut;
                if (!far && bad++ < 5) {
                  ADD_FAILURE() << "row " << y << " column " << x << " target " << int{target}
                                << " cut " << cut << " route " << route
                                << ": no envelope, but class " << int{cls[at + i]} << " at "
                                << want[i];
                }
                continue;
              }
              if (cls[at + i] != target) {
                continue;
              }
              const bool ok = want[i] < cut
                                  ? got[i] == static_cast<double>(want[i]) && gotX[i] == wantX[i]
                                  : got[i] >= static_cast<double>(cut);
              if (!ok && bad++ < 5) {
                ADD_FAILURE() << "row " << y << " column " << x << " target " << int{target}
                              << " cut " << cut << " route " << route << ": " << got[i] << " at "
                              << gotX[i] << ", want " << want[i] << " at " << wantX[i];
              }
            }
          }
        }
      }
    }
  }
  // The sparse layers leave rows with no column in reach of small cuts.
  EXPECT_GT(unwritten, 0);
}

}  // namespace
