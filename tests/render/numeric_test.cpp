/*
 * Pins the scalar arithmetic under the renderer to exact results: random draws, modulo,
 * conversions to integers and bytes, and the spline blend. WorkedValues holds single examples that
 * can be followed by hand, while Numeric sweeps ranges and probes the edges. Doubles are mostly
 * compared with EXPECT_EQ, so even a regrouped expression that rounds differently can fail.
 * Conversions must give a defined answer for any input: they saturate beyond the range and turn
 * NaN into 0. The tests share only constants and small input/output tables, so their order does
 * not matter.
 */
#include "render/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace fraywick {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(WorkedValues, GeneratorStatesAndDraws) {
  struct Case {
    std::uint32_t from;
    std::uint32_t state;
    double draw;
  };
  // The states follow s * 1103515245 + 12345 in 32 bits, and bits 16 to 30 of the new state form
  // the draw. From 1 the state is 1103527590, those bits hold 16838, and 16838 / 16384 - 1 =
  // 0.0277099609375.
  const Case cases[] = {
      {0u, 12345u, -1.0},
      {1u, 1103527590u, 0.0277099609375},
      {12356789u, 2351251274u, -0.81024169921875},  // first time-offset draw
      // Wraps modulo 2^32, and bit 31 of the new state (set here) is not drawn.
      {0xFFFFFFFFu, 3191464396u, -0.02777099609375},
  };
  for (const Case &c : cases) {
    std::uint32_t s = c.from;
    // The state is passed by reference and advanced before the draw is taken, so the first draw
    // never shows the bare seed.
    EXPECT_EQ(lcgSigned(s), c.draw) << c.from;
    EXPECT_EQ(s, c.state) << c.from;
    std::uint32_t t = c.from;
    // lcgNext must take the same single step, so that skipping a draw and using it leave the
    // stream in the same place.
    lcgNext(t);
    EXPECT_EQ(t, c.state) << c.from;
  }
}

TEST(Numeric, DrawsStayOnTheGridWithinRange) {
  std::uint32_t s = 987654321u;
  for (int n = 0; n < 100000; ++n) {
    const double d = lcgSigned(s);
    ASSERT_GE(d, -1.0);
    // Fifteen bits give 32768 grid points, the highest being 32767 / 16384 - 1, so 1.0 itself is
    // never drawn.
    ASSERT_LE(d, 1.0 - 1.0 / 16384.0);
    const double scaled = (d + 1.0) * 16384.0;
    ASSERT_EQ(scaled, std::floor(scaled)) << d;
  }
}

TEST(WorkedValues, PositiveModulo) {
  // The quotient truncates to -1, which leaves -2; a negative remainder then gets the modulus
  // added once, giving 1.
  EXPECT_EQ(positiveModulo(-5.0, 3.0), 1.0);
  EXPECT_EQ(positiveModulo(5.0, 3.0), 2.0);
  // A remainder of exactly 0 must not get the modulus added, or the result would be 3, outside [0,
  // 3).
  EXPECT_EQ(positiveModulo(-6.0, 3.0), 0.0);
  // The two negative key angles of the worked seed example wrap by the cycle.
  EXPECT_EQ(positiveModulo(-11796480.0, 2123366400.0), 2111569920.0);
  EXPECT_EQ(positiveModulo(-5898240.0, 2123366400.0), 2117468160.0);
}

TEST(Numeric, PositiveModuloMatchesIntegerRemainderForAllSigns) {
  for (int m = 1; m <= 7; ++m) {
    for (int x = -50; x <= 50; ++x) {
      // The remainder operator of C++ takes the sign of the dividend, hence the second step: -50 %
      // 7 is -1, and (-1 + 7) % 7 is 6.
      const int expected = ((x % m) + m) % m;
      EXPECT_EQ(positiveModulo(static_cast<double>(x), static_cast<double>(m)),
                static_cast<double>(expected))
          << x << " mod " << m;
    }
  }
  EXPECT_EQ(positiveModulo(-0.25, 1.0), 0.75);
  EXPECT_EQ(positiveModulo(7.5, 2.0), 1.5);
}

TEST(Numeric, PositiveModuloQuotientBeyondInt32IsDefined) {
  // The quotient saturates instead of converting out of range.
  EXPECT_EQ(positiveModulo(1e20, 3.0), 1e20 - 2147483647.0 * 3.0);
  // The quotient stops at -2147483648, the rest is still negative and gets one modulus added. The
  // result is far from [0, 3): for such input only a defined value is promised, not the range.
  EXPECT_EQ(positiveModulo(-1e20, 3.0), (-1e20 + 2147483648.0 * 3.0) + 3.0);
  EXPECT_TRUE(std::isnan(positiveModulo(kNaN, 3.0)));
  // A saturated quotient times 3 is finite, and infinity less a finite number stays infinite.
  EXPECT_EQ(positiveModulo(kInf, 3.0), kInf);
  EXPECT_EQ(positiveModulo(5.0, 0.0), 5.0);  // x / 0 saturates, q * 0 is 0
}

struct IntCase {
  double in;
  std::int32_t out;
};

TEST(WorkedValues, FloorToInt) {
  // Truncation alone would give 0 here, so values below zero with a fraction need one step down,
  // while -2.0 must not take it.
  EXPECT_EQ(floorToInt(-0.5), -1);
  EXPECT_EQ(floorToInt(-2.0), -2);
  EXPECT_EQ(floorToInt(2.7), 2);
}

TEST(Numeric, FloorToIntEdges) {
  // The smallest fraction below zero counts, so -1e-300 gives -1. -2147483647.5 truncates to
  // -2147483647 and still has room for the step down to kMin.
  const IntCase cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {-1e-300, -1},
      {0.9999999999999999, 0},
      {-1.0000000000000002, -2},
      {2147483647.0, kMax},
      {2147483647.5, kMax},
      {-2147483647.5, kMin},
      {-2147483648.0, kMin},
      // Beyond the range: saturated, never an out-of-range conversion.
      {2147483648.0, kMax},
      {-2147483648.5, kMin},  // truncates in range, but the floor is below it
      {-2147483649.0, kMin},
      {1e300, kMax},
      {-1e300, kMin},
      {kInf, kMax},
      {-kInf, kMin},
      {kNaN, 0},
  };
  for (const IntCase &c : cases) EXPECT_EQ(floorToInt(c.in), c.out) << c.in;
}

TEST(Numeric, TruncToInt32Edges) {
  // The limits apply after the fraction is dropped: 2147483647.9 still fits and 2147483648.0 is
  // the first value that does not. C++ leaves an out-of-range conversion undefined, so the
  // function has to test before it converts.
  const IntCase cases[] = {
      {2.7, 2},
      {-2.7, -2},
      {-0.5, 0},
      {2147483647.9, kMax},
      {-2147483648.9, kMin},
      {2147483648.0, kMax},
      {-2147483649.0, kMin},
      {1e300, kMax},
      {-1e300, kMin},
      {kInf, kMax},
      {-kInf, kMin},
      {kNaN, 0},
  };
  for (const IntCase &c : cases) EXPECT_EQ(truncToInt32(c.in), c.out) << c.in;
}

TEST(WorkedValues, BsplineBlend) {
  EXPECT_EQ(bsplineBlend(0.0, 1.0, 0.0, 0.0, 0.0), 0.8);
  EXPECT_EQ(bsplineBlend(0.0, 0.0, 1.0, 0.0, 0.0), 0.2);
  // At t = 0.625 the weights are 0.052734375, 2.388671875, 3.314453125 and 0.244140625. The
  // weighted sum is about -0.121289, and times 0.2 that gives about -0.024258.
  EXPECT_EQ(bsplineBlend(0.1, -0.7, 0.4, 0.9, 0.625), -0.02425781249999992);
}

// The four weights add up to 6 at any t and are scaled by 0.2, not 1/6, so equal inputs come out
// 1.2 times as large. Rounding varies with t, hence the tolerance.
TEST(Numeric, BsplineBlendOfEqualValuesIsOnePointTwoTimes) {
  for (const double t : {0.0, 0.125, 0.3, 0.5, 0.77, 0.9999999999999999, 1.0}) {
    EXPECT_NEAR(bsplineBlend(1.0, 1.0, 1.0, 1.0, t), 1.2, 1e-15) << t;
    EXPECT_NEAR(bsplineBlend(-0.5, -0.5, -0.5, -0.5, t), -0.6, 1e-15) << t;
  }
}

TEST(Numeric, BsplineBlendWeightsAtTheEnds) {
  // t = 1 moves the weights 1, 4, 1 one control value along.
  EXPECT_EQ(bsplineBlend(0.0, 0.0, 0.0, 1.0, 1.0), 0.2);
  EXPECT_EQ(bsplineBlend(0.0, 0.0, 1.0, 0.0, 1.0), 0.8);
  // The first value has no weight at t = 1 and the last none at t = 0, so neighbouring segments
  // depend on the same three values where they meet.
  EXPECT_EQ(bsplineBlend(1.0, 0.0, 0.0, 0.0, 1.0), 0.0);
  EXPECT_EQ(bsplineBlend(0.0, 0.0, 0.0, 1.0, 0.0), 0.0);
  // Halfway: weights 1/8, 23/8, 23/8, 1/8 (all exact), times 0.2.
  EXPECT_EQ(bsplineBlend(8.0, 0.0, 0.0, 0.0, 0.5), 0.2);
  // Written as a product so that it rounds as the blend does; a literal 4.6 could differ in the
  // last bit.
  EXPECT_EQ(bsplineBlend(0.0, 8.0, 0.0, 0.0, 0.5), 23.0 * 0.2);
  EXPECT_EQ(bsplineBlend(0.0, 0.0, 8.0, 0.0, 0.5), 23.0 * 0.2);
  EXPECT_EQ(bsplineBlend(0.0, 0.0, 0.0, 8.0, 0.5), 0.2);
}

struct ByteCase {
  double in;
  std::uint8_t out;
};

TEST(WorkedValues, ClampToByte) {
  // Fractions are dropped, not rounded: 254.9 gives 254.
  const ByteCase cases[] = {{255.0, 255}, {254.9, 254}, {300.0, 255}, {-0.1, 0}};
  for (const ByteCase &c : cases) EXPECT_EQ(clampToByte(c.in), c.out) << c.in;
}

TEST(Numeric, ClampToByteEdges) {
  // 256.0 must stop at 255; wrapped to eight bits it would become 0 and turn full brightness into
  // none.
  const ByteCase cases[] = {
      {0.0, 0},     {0.999, 0},  {1.0, 1},    {127.5, 127}, {255.5, 255}, {256.0, 255},
      {1e300, 255}, {-1e300, 0}, {kInf, 255}, {-kInf, 0},   {kNaN, 0},    {-0.0, 0},
  };
  for (const ByteCase &c : cases) EXPECT_EQ(clampToByte(c.in), c.out) << c.in;
}

TEST(Numeric, TruncToByteEdges) {
  // The same limits hold for truncToByte: 255.9 truncates into range, 256.0 saturates, and NaN
  // gives 0.
  const ByteCase cases[] = {
      {0.5, 0},  {1.999, 1}, {254.99, 254}, {255.0, 255}, {255.9, 255}, {256.0, 255}, {1e9, 255},
      {-0.5, 0}, {-1.0, 0},  {-1e9, 0},     {kInf, 255},  {-kInf, 0},   {kNaN, 0},
  };
  for (const ByteCase &c : cases) EXPECT_EQ(truncToByte(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace fraywick
