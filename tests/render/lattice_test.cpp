#include "render/lattice.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "render/lattice_fill.h"
#include "render/sampler_dispatch.h"

namespace fraywick {
namespace {

constexpr std::int32_t kStep = kQuarterTurn;
// 360 revolutions, the cycle used when Cycle Evolution is off.
constexpr std::int32_t kLongCycle = 2123366400;

std::unique_ptr<Lattice> build(std::int32_t keyAngle, std::int32_t cycle, double fraction) {
  auto l = std::make_unique<Lattice>();
  buildLattice(keyAngle, kStep, cycle, fraction, *l);
  return l;
}

using Seeds = std::array<std::uint32_t, kKeyStreams>;

TEST(WorkedValues, KeySeeds) {
  struct Case {
    std::int32_t keyAngle;
    std::int32_t cycle;
    Seeds seeds;
  };
  const Case cases[] = {
      {0, kLongCycle, {2111569920u, 2117468160u, 0u, 5898240u, 11796480u, 17694720u}},
      // K3..K5 pass INT32_MAX and wrap to negative angles.
      {2147482647, 4 * kStep, {12319767u, 18218007u, 523287u, 5372951u, 11271191u, 17169431u}},
      // K0 and K1 wrap below INT32_MIN to large positive angles.
      {std::numeric_limits<std::int32_t>::min(),
       kLongCycle,
       {12320768u, 18219008u, 2099249152u, 2105147392u, 2111045632u, 2116943872u}},
      // A cycle of two steps: the seeds alternate.
      {-123456789, 2 * kStep, {6304491u, 406251u, 6304491u, 406251u, 6304491u, 406251u}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(keySeeds(c.keyAngle, kStep, c.cycle), c.seeds) << c.keyAngle;
}

TEST(ExactLattice, WorkedEntries) {
  const auto l = build(0, kLongCycle, 0.0);
  EXPECT_EQ(l->v[0], 0.45658804794120417);
  EXPECT_EQ(l->v[1], 0.12224114469863707);
  EXPECT_EQ(l->v[64], 0.13688824876335276);
  EXPECT_EQ(l->v[4095], 0.774411555263324);
}

// Values from an independent implementation, chosen so every segment case
// (time before, within and after the key interval) is met.
TEST(ExactLattice, EntriesOfOtherSettings) {
  struct Case {
    std::int32_t keyAngle;
    std::int32_t cycle;
    double fraction;
    int entry;
    double value;
  };
  const Case cases[] = {
      {-3 * kStep - 777, 8 * kStep, 0.25, 0, 0.6868185325028208},   // t < 0
      {-3 * kStep - 777, 8 * kStep, 0.25, 1, -0.3364129394292832},  // 0 <= t <= 1
      {-3 * kStep - 777, 8 * kStep, 0.25, 2, -0.732709184408941},
      {-3 * kStep - 777, 8 * kStep, 0.25, 3, 0.500953111427225},  // t > 1
      {-3 * kStep - 777, 8 * kStep, 0.25, 4095, -0.6915302901303222},
      {7 * kStep + 654321, 4 * kStep, 0.9, 0, -0.34830628643479056},
      {7 * kStep + 654321, 4 * kStep, 0.9, 2, 0.43689083338435397},   // t > 1
      {7 * kStep + 654321, 4 * kStep, 0.9, 56, -0.5090095902047169},  // t < 0
      {7 * kStep + 654321, 4 * kStep, 0.9, 4095, 0.5306448187450709},
  };
  for (const Case &c : cases) {
    const auto l = build(c.keyAngle, c.cycle, c.fraction);
    EXPECT_EQ(l->v[c.entry], c.value) << c.keyAngle << " entry " << c.entry;
  }
}

double maxDifference(const Lattice &a, const Lattice &b) {
  double worst = 0.0;
  for (int k = 0; k < kLatticeEntries; ++k) worst = std::fmax(worst, std::fabs(a.v[k] - b.v[k]));
  return worst;
}

TEST(Lattice, NoJumpWhenEvolutionCrossesAQuarterTurn) {
  const double justBelowOne = std::nextafter(1.0, 0.0);
  for (const std::int32_t keyAngle : {kStep, 0, -5 * kStep + 4242, 40 * kStep + 1}) {
    const auto after = build(keyAngle, kLongCycle, 0.0);
    const auto before = build(keyAngle - kStep, kLongCycle, justBelowOne);
    EXPECT_LT(maxDifference(*after, *before), 1e-12) << keyAngle;
    // A whole quarter turn apart with nothing else changed, it does move.
    const auto stepBack = build(keyAngle - kStep, kLongCycle, 0.0);
    EXPECT_GT(maxDifference(*after, *stepBack), 0.1) << keyAngle;
  }
}

TEST(Lattice, RepeatsAfterOneCycle) {
  struct Case {
    std::int32_t keyAngle;
    std::int32_t cycle;
    double fraction;
  };
  const Case cases[] = {
      {0, 4 * kStep, 0.0},
      {3 * kStep + 99, 4 * kStep, 0.5},
      {-7 * kStep, 12 * kStep, 0.999},
      {-100 * kStep + 17, 200 * kStep, 0.125},
  };
  for (const Case &c : cases) {
    const auto a = build(c.keyAngle, c.cycle, c.fraction);
    const auto b = build(c.keyAngle + c.cycle, c.cycle, c.fraction);
    const auto d = build(c.keyAngle - c.cycle, c.cycle, c.fraction);
    for (int k = 0; k < kLatticeEntries; ++k) {
      ASSERT_EQ(a->v[k], b->v[k]) << c.keyAngle << " entry " << k;
      ASSERT_EQ(a->v[k], d->v[k]) << c.keyAngle << " entry " << k;
    }
  }
}

TEST(Lattice, EntriesStayWithinOnePointTwo) {
  for (const double fraction : {0.0, 0.3, 0.75, std::nextafter(1.0, 0.0)}) {
    const auto l = build(12345 * 65536, kLongCycle, fraction);
    for (const double e : l->v) {
      ASSERT_LE(std::fabs(e), 1.2) << fraction;
    }
    EXPECT_TRUE(l->finiteSamples) << fraction;
  }
}

// The render pass keeps the fraction in [0, 1); any other makes entries the
// routines must not take for finite, or a skipped walk would hide a NaN.
TEST(Lattice, WildFractionsClearTheFiniteSamplesFlag) {
  const double wild[] = {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300, 1.0e6};
  for (const double fraction : wild) {
    EXPECT_FALSE(build(12345 * 65536, kLongCycle, fraction)->finiteSamples) << fraction;
  }
}

#if defined(__x86_64__)
// The wide fill must give the base fill's bits and flag for any streams and
// fraction, NaN and the entries beyond the finite limit included.
TEST(ExactLattice, WideFillMatchesTheBaseFill) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  const LatticeStreams streams[] = {
      {12356789u, {0u, 1u, 2u, 3u, 4u, 5u}},
      {0u, {4294967295u, 2147483648u, 2147483647u, 65535u, 12345u, 1103515245u}},
      {4294967295u, {2111569920u, 2117468160u, 0u, 5898240u, 11796480u, 17694720u}},
  };
  const double fractions[] = {0.0,
                              -0.0,
                              0.3,
                              std::nextafter(1.0, 0.0),
                              1.0,
                              1.75,
                              -0.6,
                              1.0e6,
                              -1.0e300,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
  auto base = std::make_unique<std::array<double, kLatticeEntries>>();
  auto wide = std::make_unique<std::array<double, kLatticeEntries>>();
  int finiteCases = 0;
  for (const LatticeStreams &s : streams) {
    for (const double fraction : fractions) {
      base->fill(7.0);
      wide->fill(-7.0);
      const bool baseFinite = fillLatticeBase(s, fraction, base->data());
      const bool wideFinite = fillLatticeAvx2(s, fraction, wide->data());
      EXPECT_EQ(wideFinite, baseFinite) << s.time << " / " << fraction;
      finiteCases += baseFinite ? 1 : 0;
      for (int k = 0; k < kLatticeEntries; ++k) {
        const auto at = static_cast<std::size_t>(k);
        ASSERT_EQ(std::bit_cast<std::uint64_t>((*wide)[at]),
                  std::bit_cast<std::uint64_t>((*base)[at]))
            << "entry " << k << ", streams " << s.time << ", fraction " << fraction;
      }
    }
  }
  // Both answers of the flag were compared.
  EXPECT_GT(finiteCases, 0);
  EXPECT_LT(finiteCases, static_cast<int>(std::size(streams) * std::size(fractions)));
}
#endif

// Never passed by the render pass, but a host's values must not reach
// undefined conversions: the remainder's quotient and the seed truncation
// saturate. With cycle 0 every seed is its key angle itself.
TEST(Lattice, SeedsForCyclesOutsideTheExpectedRange) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int32_t keyAngle;
    std::int32_t cycle;
    Seeds seeds;
  };
  const Case cases[] = {
      {-2 * kStep - 3,
       0,
       {4271374333u, 4277272573u, 4283170813u, 4289069053u, 4294967293u, 5898237u}},
      {0, 0, {4283170816u, 4289069056u, 0u, 5898240u, 11796480u, 17694720u}},
      {-2 * kStep - 3,
       -kStep,
       {4289069053u, 4289069053u, 4289069053u, 4289069053u, 4289069053u, 5898237u}},
      {-2 * kStep - 3,
       kMin,
       {2147483648u, 2147483648u, 2147483648u, 2147483648u, 2147483648u, 5898237u}},
      {-2 * kStep - 3, 1, {0u, 0u, 0u, 0u, 0u, 0u}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(keySeeds(c.keyAngle, kStep, c.cycle), c.seeds) << c.keyAngle << " / " << c.cycle;
  }
  // A cycle of 1 degree/65536 maps every key angle to seed 0: one lattice.
  const auto a = build(-2 * kStep - 3, 1, 0.5);
  const auto b = build(123456789, 1, 0.5);
  for (int k = 0; k < kLatticeEntries; ++k) ASSERT_EQ(a->v[k], b->v[k]) << k;
}

}  // namespace
}  // namespace fraywick
