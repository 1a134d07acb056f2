/*
 * Pins the bicubic and bilinear samplers to stored numbers and to properties of the lattice plane.
 * Index folding and cell splitting are checked by themselves, because a sample depends on both: a
 * coordinate is split into a cell and a fraction, and the cells around it are looked up with
 * wrap-around. Comparisons are exact where a value is stored or the same arithmetic repeats, and
 * use a tolerance where the expected value is worked out another way. Every test makes its own
 * lattice, so the tests share no state and can run in any order.
 */
#include "render/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "render/lattice.h"

namespace fraywick {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The stored results in WorkedSamples belong to exactly these arguments; changing one invalidates
// that table.
std::unique_ptr<Lattice> workedLattice() {
  auto l = std::make_unique<Lattice>();
  buildLattice(0, kQuarterTurn, 2123366400, 0.0, *l);
  return l;
}

// A negative key and a nonzero fraction set this apart from workedLattice. The table in
// SamplesOfAnotherLattice depends on these arguments.
std::unique_ptr<Lattice> otherLattice() {
  auto l = std::make_unique<Lattice>();
  buildLattice(-3 * kQuarterTurn - 777, kQuarterTurn, 8 * kQuarterTurn, 0.25, *l);
  return l;
}

TEST(WorkedValues, LatticeAtIndex) {
  auto l = std::make_unique<Lattice>();
  // With each entry holding its own index, the value latticeAt returns is the index it chose.
  for (int k = 0; k < kLatticeEntries; ++k) l->v[k] = k;
  struct Case {
    std::int32_t i;
    std::int32_t j;
    int entry;
  };
  // All rows fit one rule: keep the low 12 bits of i and j, swap the two six-bit halves of i, and
  // XOR the result with j. For (65, -65), 65 is unchanged by the swap, -65 becomes 4031, and 65
  // XOR 4031 is 4094.
  const Case cases[] = {
      {0, 0, 0},    {-1, 0, 4095},   {0, -1, 4095},      {-1, -1, 0},
      {64, 0, 1},   {0, 64, 64},     {63, 63, 4095},     {4096, 0, 0},
      {0, 4096, 0}, {-64, 0, 63},    {65, -65, 4094},    {kMax, kMax, 0},
      {kMin, 0, 0}, {kMin, kMin, 0}, {kMax, kMin, 4095}, {1234567, -7654321, 1429},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(latticeAt(c.i, c.j, *l), c.entry) << c.i << ", " << c.j;
  }
}

TEST(Sampling, SplitCellOfNegativeAndWholePoints) {
  struct Case {
    double v;
    std::int32_t cell;
    double frac;
  };
  // The split rounds down, not toward zero, so the fraction stays in [0, 1): -0.25 gives cell -1
  // and 0.75, not cell 0 and -0.25. 2147483647.5 still has a cell, while -2147483648.5 would need
  // one below INT32_MIN.
  const Case cases[] = {
      {-0.5, -1, 0.5},
      {-2.0, -2, 0.0},
      {-0.25, -1, 0.75},
      {10.75, 10, 0.75},
      {2147483647.5, kMax, 0.5},
      {-2147483648.0, kMin, 0.0},
      // No cell within int32: saturated cell, no fraction.
      {2147483648.0, kMax, 0.0},
      {-2147483648.5, kMin, 0.0},
      {1e300, kMax, 0.0},
      {kInf, kMax, 0.0},
      {-kInf, kMin, 0.0},
      {kNaN, 0, 0.0},
  };
  for (const Case &c : cases) {
    const CellSplit s = splitCell(c.v);
    EXPECT_EQ(s.cell, c.cell) << c.v;
    EXPECT_EQ(s.frac, c.frac) << c.v;
  }
}

TEST(ExactSampling, WorkedSamples) {
  const auto l = workedLattice();
  struct Case {
    double x;
    double y;
    double bicubic;
    double bilinear;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.6194731413580837, 0.45658804794120417},
      {0.5, 0.5, 0.2530283146182771, 0.1612744612044042},
      {-0.25, 10.75, 0.3125103349727478, 0.3598203610486998},
  };
  // The lattice keeps the flag set by its build, so the stored numbers must hold on whichever path
  // this processor takes. The sampler objects that octave walks receive must agree with the free
  // functions. In the first row the bilinear value is simply the entry for cell (0, 0).
  for (const Case &c : cases) {
    EXPECT_EQ(sampleBicubic(c.x, c.y, *l), c.bicubic) << c.x << ", " << c.y;
    EXPECT_EQ(sampleBilinear(c.x, c.y, *l), c.bilinear) << c.x << ", " << c.y;
    EXPECT_EQ(BicubicSampler{}(c.x, c.y, *l), c.bicubic);
    EXPECT_EQ(BilinearSampler{}(c.x, c.y, *l), c.bilinear);
  }
}

// From an independent implementation: block boundaries, far points and the
// wrap of cell arithmetic at the ends of the int32 range.
TEST(ExactSampling, SamplesOfAnotherLattice) {
  const auto l = otherLattice();
  struct Case {
    double x;
    double y;
    double bicubic;
    double bilinear;
  };
  const Case cases[] = {
      {-1234.5625, 987.125, 0.4620231780326964, 0.363209885512454},
      {2147483647.5, -2147483647.75, -0.05333085415565583, -0.025095615982729698},
      {63.5, -64.25, 0.2001429074840599, 0.15862915528820168},
      {1e-3, 4095.999, 0.1697047854621308, 0.684701062663668},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(sampleBicubic(c.x, c.y, *l), c.bicubic) << c.x << ", " << c.y;
    EXPECT_EQ(sampleBilinear(c.x, c.y, *l), c.bilinear) << c.x << ", " << c.y;
  }
}

TEST(Sampling, WholeNumberPointsBlendOneFourOne) {
  const auto l = workedLattice();
  const auto L = [&](std::int32_t i, std::int32_t j) { return latticeAt(i, j, *l); };
  // The points sit on block and period edges. For (4095, 4096), i runs from 4094 to 4096, and the
  // last of these wraps to 0.
  const std::int32_t points[][2] = {{0, 0}, {5, -3}, {63, 64}, {-64, -1}, {4095, 4096}};
  for (const auto &p : points) {
    const std::int32_t ix = p[0];
    const std::int32_t iy = p[1];
    double r[3] = {0.0, 0.0, 0.0};
    for (int n = 0; n < 3; ++n) {
      const std::int32_t j = iy - 1 + n;
      // With no fraction, three cells per axis contribute, weighted 0.2, 0.8 and 0.2. These sum to
      // 1.2, not 1, so the bicubic result is not a plain average.
      r[n] = 0.2 * L(ix - 1, j) + 0.8 * L(ix, j) + 0.2 * L(ix + 1, j);
    }
    const double x = ix;
    const double y = iy;
    // The bicubic check needs a tolerance because this sum may round differently from the
    // sampler's. The bilinear one is exact, since a zero fraction leaves the entry itself.
    EXPECT_NEAR(sampleBicubic(x, y, *l), 0.2 * r[0] + 0.8 * r[1] + 0.2 * r[2], 1e-15)
        << ix << ", " << iy;
    EXPECT_EQ(sampleBilinear(x, y, *l), L(ix, iy)) << ix << ", " << iy;
  }
}

TEST(Sampling, ConstantLattice) {
  auto l = std::make_unique<Lattice>();
  for (const double v : {0.7, -1.1}) {
    // Filling the entries directly skips buildLattice, so avx2Ready stays false and this test uses
    // the baseline path.
    for (double &e : l->v) e = v;
    for (const double x : {-3000.3, -0.5, 0.0, 0.123, 63.9, 4095.75}) {
      for (const double y : {-17.25, 0.0, 64.5, 1999.99}) {
        // Bicubic weights sum to 1.2 on each axis, hence the factor 1.2 * 1.2 = 1.44: a lattice of
        // 0.7 samples as 1.008. Bilinear weights sum to 1 and return the constant.
        EXPECT_NEAR(sampleBicubic(x, y, *l), 1.44 * v, 1e-14) << x << ", " << y;
        EXPECT_NEAR(sampleBilinear(x, y, *l), v, 1e-15) << x << ", " << y;
      }
    }
  }
}

TEST(Sampling, ContinuousAcrossCellAndBlockBoundaries) {
  const auto l = workedLattice();
  for (const double edge : {1.0, 0.0, -1.0, 63.0, 64.0, -64.0, 4096.0, -4096.0, 8191.0}) {
    for (const double other : {0.3, -70.6}) {
      // The nearest double below the edge falls in the previous cell with a fraction close to 1,
      // so the two samples blend different sets of neighbours and still have to meet.
      const double below = std::nextafter(edge, -kInf);
      const double tol = 1e-9;
      EXPECT_NEAR(sampleBicubic(below, other, *l), sampleBicubic(edge, other, *l), tol) << edge;
      EXPECT_NEAR(sampleBicubic(other, below, *l), sampleBicubic(other, edge, *l), tol) << edge;
      EXPECT_NEAR(sampleBilinear(below, other, *l), sampleBilinear(edge, other, *l), tol) << edge;
      EXPECT_NEAR(sampleBilinear(other, below, *l), sampleBilinear(other, edge, *l), tol) << edge;
    }
  }
}

TEST(Sampling, PlaneRepeatsEvery4096CellsAndAcrossTheInt32Wrap) {
  const auto l = otherLattice();
  // Dyadic fractions keep x + 4096 n exact, so the samples must be identical.
  for (const double x : {0.375, -17.5, 4095.5, 100.0}) {
    for (const double y : {0.25, -2000.125}) {
      const double ref = sampleBicubic(x, y, *l);
      const double refLinear = sampleBilinear(x, y, *l);
      // 524287 is 2^19 - 1, the largest whole number of periods that keeps these points in range:
      // 4095.5 plus 4096 * 524287 is 2147483647.5, in the last int32 cell. One more period would
      // saturate the cell and break the equality.
      for (const double shift : {4096.0, -4096.0, 40960.0, 4096.0 * 524287.0, -4096.0 * 524287.0}) {
        EXPECT_EQ(sampleBicubic(x + shift, y, *l), ref) << x << " + " << shift;
        EXPECT_EQ(sampleBicubic(x, y + shift, *l), ref) << y << " + " << shift;
        EXPECT_EQ(sampleBilinear(x + shift, y - shift, *l), refLinear) << x << " + " << shift;
      }
    }
  }
  // Cells near INT32_MAX read neighbours past it, which continue at INT32_MIN.
  EXPECT_EQ(sampleBicubic(2147483647.5, 0.5, *l), sampleBicubic(4095.5, 0.5, *l));
  // This point is in cell INT32_MIN with fraction 0.5. INT32_MIN is a multiple of 4096, so it
  // folds to cell 0, and its lower neighbour wraps to INT32_MAX, which folds to 4095 just as -1
  // does.
  EXPECT_EQ(sampleBicubic(-2147483647.5, 0.5, *l), sampleBicubic(0.5, 0.5, *l));
  EXPECT_EQ(sampleBilinear(0.5, 2147483647.25, *l), sampleBilinear(0.5, 4095.25, *l));
}

TEST(Sampling, PointsWithoutACellGiveFiniteSamples) {
  const auto l = workedLattice();
  const double coords[] = {kNaN, kInf, -kInf, 1e300, -1e300, 2147483648.0, -2147483648.5, 0.5};
  for (const double x : coords) {
    for (const double y : coords) {
      const double b = sampleBicubic(x, y, *l);
      const double s = sampleBilinear(x, y, *l);
      // The bicubic limit is the bilinear limit of 1.2 times the weight sum 1.44. A NaN sample
      // fails too, because comparisons with NaN are false.
      EXPECT_LE(std::fabs(b), 1.728) << x << ", " << y;
      EXPECT_LE(std::fabs(s), 1.2) << x << ", " << y;
    }
  }
  // Saturated cells: every point beyond 2^31 samples the cell at INT32_MAX.
  EXPECT_EQ(sampleBicubic(1e300, 0.5, *l), sampleBicubic(2147483647.0, 0.5, *l));
  // NaN splits into cell 0 with no fraction, which makes it the same point as the origin.
  EXPECT_EQ(sampleBicubic(kNaN, kNaN, *l), sampleBicubic(0.0, 0.0, *l));
}

}  // namespace
}  // namespace fraywick
