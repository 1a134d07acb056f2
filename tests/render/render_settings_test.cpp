// The pure turning of parameter values into edge settings.
#include "render/render_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/octave_walk.h"
#include "render/pixel_routines.h"

namespace {

using fraywick::computeEdgeSettings;
using fraywick::EdgeSettings;
using fraywick::RenderValues;

constexpr std::int32_t kOne = 65536;  // 1.0 in 16.16
// Evolution angles are also 16.16, counted in degrees, so a quarter turn is 90 * 65536 = 5898240,
// the unit the Evolution cases below are written in.
constexpr std::int32_t kDegree = 65536;

// The registered defaults on a 96 x 64 layer at full resolution.
RenderValues defaults(std::int32_t edgeType = 1) {
  // Each test starts from this set and overwrites just the fields it is about, so changing a value
  // here shifts the expected numbers in many tests at once. Height 64 and Scale 100, for example,
  // fix the plain frequency at 0.625.
  RenderValues v;
  v.width = 96;
  v.height = 64;
  v.edgeType = edgeType;
  v.edgeColor = fx::Pixel8{255, 153, 51, 0};
  v.border = 8 * kOne;
  v.edgeSharpness = kOne;
  v.fractalInfluence = kOne;
  v.scale = 100 * kOne;
  v.stretch = 0;
  v.complexity = 2;
  v.evolution = 0;
  v.cycleEvolution = 0;
  v.cycleRevolutions = 1;
  v.randomSeed = 0;
  v.resolutionNum = 1;
  v.resolutionDen = 1;
  return v;
}

// Seed and Evolution reach the lattice through keyAngle and fraction alone, so two settings that
// agree on these and on cycle give the same lattice. The lattice lives on the heap and the caller
// owns it.
std::unique_ptr<fraywick::Lattice> latticeOf(const EdgeSettings &s) {
  auto lattice = std::make_unique<fraywick::Lattice>();
  fraywick::buildLattice(s.keyAngle, fraywick::kQuarterTurn, s.cycle, s.fraction, *lattice);
  return lattice;
}

// Compares bits, not values: a difference in the last place of one entry already counts as a
// different lattice. Use maxDifference where rounding is allowed.
bool sameLattice(const fraywick::Lattice &a, const fraywick::Lattice &b) {
  return std::memcmp(a.v, b.v, sizeof(a.v)) == 0;
}

// Largest absolute difference over the entries at equal index. A NaN difference leaves m as it
// was, because std::max keeps its first argument when the comparison is false.
double maxDifference(const fraywick::Lattice &a, const fraywick::Lattice &b) {
  double m = 0.0;
  for (int k = 0; k < fraywick::kLatticeEntries; ++k) m = std::max(m, std::fabs(a.v[k] - b.v[k]));
  return m;
}

// One row of expected settings. The doubles are compared with EXPECT_EQ, so a row pins the exact
// result of the arithmetic, and reordering the operations in computeEdgeSettings can break it by
// one last-place bit.
struct TypeCase {
  std::int32_t type;
  fx::PixelRoutine routine;
  std::int32_t mode;
  double radius;         // Border 8
  std::int32_t octaves;  // Complexity 1
  double gain;           // Scale 100, Edge Sharpness 1
  double bias;
};

TEST(RenderSettingsWorked, PerTypeChoicesAtScale100Sharpness1) {
  // Bias is 0.5 - 0.5 / gain. At Scale 100 and Edge Sharpness 1, s = 1 * (100 * 0.01) = 1, so the
  // gain is 10 * 1 + 1 = 11 and the bias about 0.4545. Cut uses the same form with its own gain of
  // 9.
  const double roughBias = 0.5 - 0.5 / 11.0;
  const TypeCase cases[] = {
      {1, fraywick::pixelRoughen, 111, 8.0, 1, 11.0, roughBias},
      {2, fraywick::pixelRoughenColor, 111, 8.0, 1, 11.0, roughBias},
      {3, fraywick::pixelCut, 97, 8.0, 1, 9.0, 0.5 - 0.5 / 9.0},
      {4, fraywick::pixelSpiky, 111, 8.0, 1, 11.0, roughBias},
      {5, fraywick::pixelRusty, 97, 8.0, 2, 11.0, roughBias},
      {6, fraywick::pixelRustyColor, 97, 8.0, 2, 11.0, roughBias},
      // Photocopy: gain ignores Scale, bias keeps the value of 10 s + 1.
      {7, fraywick::pixelPhotocopy, 97, 9.0, 1, 1.25, roughBias},
      {8, fraywick::pixelPhotocopyColor, 97, 9.0, 1, 1.25, roughBias},
      // Outside 1..8: no routine, the border pass in mode 'a'.
      {0, nullptr, 97, 8.0, 1, 11.0, roughBias},
      {9, nullptr, 97, 8.0, 1, 11.0, roughBias},
      {-1, nullptr, 97, 8.0, 1, 11.0, roughBias},
  };
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(c.type);
    RenderValues v = defaults(c.type);
    // Complexity 1 instead of the default 2, so the extra octave of types 5 and 6 shows as 2
    // against 1 for the rest.
    v.complexity = 1;
    const EdgeSettings s = computeEdgeSettings(v);
    EXPECT_EQ(s.routine, c.routine);
    EXPECT_EQ(s.borderMode, c.mode);
    EXPECT_EQ(s.radius, c.radius);
    EXPECT_EQ(s.octaves, c.octaves);
    EXPECT_EQ(s.gain, c.gain);
    EXPECT_EQ(s.bias, c.bias);
    EXPECT_EQ(s.influence, 1.0);
    // The colour must come through byte for byte for every type in the table, even those that have
    // no routine.
    EXPECT_EQ(std::memcmp(&s.edgeColor, &v.edgeColor, sizeof(fx::Pixel8)), 0);
  }
}

TEST(RenderSettingsWorked, DecodesFixedPointValues) {
  RenderValues v = defaults(1);
  v.fractalInfluence = kOne / 4;   // 0.25
  v.edgeSharpness = 3 * kOne / 2;  // 1.5
  v.scale = 50 * kOne;
  v.border = 5 * kOne / 2;  // 2.5
  const EdgeSettings s = computeEdgeSettings(v);
  EXPECT_EQ(s.influence, 0.25);
  EXPECT_EQ(s.radius, 2.5);
  // s = 1.5 * (50 * 0.01)
  EXPECT_EQ(s.gain, 1.5 * (50.0 * 0.01) * 10.0 + 1.0);
}

// Photocopy adds 1 to Border before the resolution ratio is applied, so Border 0 gives (0 + 1) *
// 1/2 = 0.5 at half resolution, not 1. The other types stay at 0, which the strict r > 0 test
// rejects.
TEST(RenderSettingsWorked, BorderZeroRunsNoPassExceptForPhotocopy) {
  for (std::int32_t type = 1; type <= 8; ++type) {
    SCOPED_TRACE(type);
    RenderValues v = defaults(type);
    v.border = 0;
    EXPECT_EQ(computeEdgeSettings(v).radius, type >= 7 ? 1.0 : 0.0);
    v.resolutionNum = 1;
    v.resolutionDen = 2;
    EXPECT_EQ(computeEdgeSettings(v).radius, type >= 7 ? 0.5 : 0.0);
  }
}

// The numerator is signed and the denominator unsigned, so both have to become doubles before the
// division. In integer arithmetic 1/2 would be 0, and -1/2 would first turn -1 into 4294967295
// instead of giving -0.5 and a radius of -4.
TEST(RenderSettingsWorked, ResolutionRatioScalesTheRadius) {
  struct Case {
    std::int32_t num;
    std::uint32_t den;
    double radius;  // Border 8, Roughen
  };
  const Case cases[] = {
      {1, 1, 8.0},
      {1, 2, 4.0},
      {1, 4, 2.0},
      {2, 2, 8.0},
      {3, 4, 6.0},
      // No denominator: the IEEE quotient, computed without dividing by zero.
      {1, 0, std::numeric_limits<double>::infinity()},
      {-1, 0, -std::numeric_limits<double>::infinity()},
      // A negative ratio gives a negative radius: no border pass.
      {-1, 2, -4.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
    RenderValues v = defaults(1);
    v.resolutionNum = c.num;
    v.resolutionDen = c.den;
    EXPECT_EQ(computeEdgeSettings(v).radius, c.radius);
  }
  // 0/0 is NaN, which the strict r > 0 test turns away from the border pass.
  RenderValues v = defaults(1);
  v.resolutionNum = 0;
  v.resolutionDen = 0;
  // NaN compares unequal even to itself, so EXPECT_EQ cannot be used here.
  EXPECT_TRUE(std::isnan(computeEdgeSettings(v).radius));
}

// Positive stretch divides freqX by 1 + stretch, negative stretch divides freqY by 1 - stretch,
// and the other axis keeps the plain frequency exactly. Here 0.625 becomes 0.15625 for stretch 3
// on X and for -3 on Y.
TEST(RenderSettingsWorked, StretchNarrowsOneFrequency) {
  const EdgeSettings plain = computeEdgeSettings(defaults());
  // 4000 / (height * Scale), up to rounding: the code multiplies, then divides.
  EXPECT_NEAR(plain.freqX, 4000.0 / (64.0 * 100.0), 1e-15);
  EXPECT_EQ(plain.freqX, plain.freqY);
  EXPECT_EQ(plain.invHeight, 1.0 / 64.0);

  RenderValues v = defaults();
  v.stretch = 3 * kOne;
  const EdgeSettings wide = computeEdgeSettings(v);
  EXPECT_NEAR(wide.freqX, plain.freqX / 4.0, 1e-15);
  EXPECT_EQ(wide.freqY, plain.freqY);

  v.stretch = -3 * kOne;
  const EdgeSettings tall = computeEdgeSettings(v);
  EXPECT_EQ(tall.freqX, plain.freqX);
  EXPECT_NEAR(tall.freqY, plain.freqY / 4.0, 1e-15);

  // The smallest positive stretch already counts: the tests are strict.
  v.stretch = 1;
  EXPECT_LT(computeEdgeSettings(v).freqX, plain.freqX);
  v.stretch = -1;
  EXPECT_LT(computeEdgeSettings(v).freqY, plain.freqY);
}

// Worked in double precision in the order the settings are formed: the
// stretch divides before the frequency is scaled, and that scaling
// multiplies by 4000 before it divides by Scale.
TEST(RenderSettingsWorked, FrequenciesAndPhasesExact) {
  RenderValues v = defaults();
  v.width = 100;
  v.height = 60;
  v.offsetX = 163840;  // 2.5
  v.offsetY = -81920;  // -1.25
  v.stretch = 98304;   // 1.5
  v.scale = 1114112;   // 17
  const EdgeSettings s = computeEdgeSettings(v);
  EXPECT_EQ(s.freqX, 1.568627450980392);
  EXPECT_EQ(s.freqY, 3.9215686274509807);
  EXPECT_EQ(s.phaseX, 7992.018039215686);
  EXPECT_EQ(s.phaseY, 9829.168725490195);
  // With the sign flipped Y takes the narrowed frequency, and phaseY drops with it, since its
  // centre term is now 30 * 1.5686 instead of 30 * 3.9216.
  v.stretch = -98304;
  const EdgeSettings t = computeEdgeSettings(v);
  EXPECT_EQ(t.freqY, 1.568627450980392);
  EXPECT_EQ(t.phaseY, 9758.580490196078);
}

// Pixel (48, 32) is the middle of the 96 x 64 layer. There the half-size term in the phase cancels
// against the pixel's own distance, 48 * 0.625 = 30 on X, and the fixed base is left. Scaling the
// frequency therefore zooms about the layer centre.
TEST(RenderSettingsWorked, CentrePixelStartsAtTheOffsetTerms) {
  RenderValues v = defaults();
  const EdgeSettings s = computeEdgeSettings(v);
  fraywick::EdgeContext ctx;
  ctx.phaseX = s.phaseX;
  ctx.phaseY = s.phaseY;
  ctx.freqX = s.freqX;
  ctx.freqY = s.freqY;
  fraywick::WalkPoint p = fraywick::walkStart(ctx, 48, 32);
  EXPECT_NEAR(p.x, 7913.17, 1e-9);
  EXPECT_NEAR(p.y, 9711.73, 1e-9);

  // Offset (Turbulence) moves every start point by offset * 10 / height.
  v.offsetX = 2 * kOne;
  v.offsetY = -3 * kOne;
  const EdgeSettings moved = computeEdgeSettings(v);
  EXPECT_NEAR(moved.phaseX - s.phaseX, 2.0 * 10.0 / 64.0, 1e-9);
  EXPECT_NEAR(moved.phaseY - s.phaseY, -3.0 * 10.0 / 64.0, 1e-9);
  // Offsets go into the phases alone; the pattern shifts without changing size.
  EXPECT_EQ(moved.freqX, s.freqX);
}

// Halving the height doubles the frequency, from 1/3 to 2/3 at Scale 100, so pixel x of the half
// layer starts where pixel 2x of the full one does. The centre terms agree too: 100 * 1/3 = 50 *
// 2/3. Without this a reduced-resolution preview would show a different pattern.
TEST(RenderSettingsWorked, HalfResolutionKeepsStartPoints) {
  RenderValues full = defaults();
  full.width = 200;
  full.height = 120;
  RenderValues half = full;
  half.width = 100;
  half.height = 60;
  half.resolutionDen = 2;
  fraywick::EdgeContext a;
  fraywick::EdgeContext b;
  const EdgeSettings fs = computeEdgeSettings(full);
  const EdgeSettings hs = computeEdgeSettings(half);
  a.phaseX = fs.phaseX, a.phaseY = fs.phaseY, a.freqX = fs.freqX, a.freqY = fs.freqY;
  b.phaseX = hs.phaseX, b.phaseY = hs.phaseY, b.freqX = hs.freqX, b.freqY = hs.freqY;
  // The first pixel, the centre and the last pixel of the 100 x 60 layer.
  for (const auto &[x, y] : {std::pair{0, 0}, std::pair{50, 30}, std::pair{99, 59}}) {
    const fraywick::WalkPoint fullStart = fraywick::walkStart(a, 2 * x, 2 * y);
    const fraywick::WalkPoint halfStart = fraywick::walkStart(b, x, y);
    EXPECT_NEAR(fullStart.x, halfStart.x, 1e-9);
    EXPECT_NEAR(fullStart.y, halfStart.y, 1e-9);
  }
  EXPECT_EQ(hs.radius, fs.radius / 2.0);
}

// Expected split of one Evolution value. keyAngle is the whole quarter turns, in 16.16 degrees,
// plus the seed; fraction is what remains of the value, divided by 5898240.
struct EvolutionCase {
  std::int32_t evolution;
  std::int32_t seed;
  std::int32_t keyAngle;
  double fraction;
};

// The split rounds down, not towards zero, which keeps the fraction in [0, 1) for negative angles:
// -1 degree is quarter turn -1 plus 89/90. When the rounded-down angle would fall below INT32_MIN
// it is held there and the remainder is taken from that limit, so -2147000000 leaves 483648.
TEST(RenderSettingsWorked, EvolutionSplitsIntoQuarterTurnsAndFraction) {
  const EvolutionCase cases[] = {
      {0, 0, 0, 0.0},
      {90 * kDegree, 1234, 1234 + 5898240, 0.0},
      {-1 * kDegree, 0, -5898240, 5832704.0 / 5898240.0},
      {45 * kDegree, 7, 7, 0.5},
      {270 * kDegree + kDegree, 0, 3 * 5898240, 65536.0 / 5898240.0},
      {-90 * kDegree, 5, 5 - 5898240, 0.0},
      // Just under a quarter turn: fraction just under 1.
      {5898239, 0, 0, 5898239.0 / 5898240.0},
      // Quarter turns beyond the int32 range: a saturates at INT32_MIN.
      {std::numeric_limits<std::int32_t>::min(), 100000,
       std::numeric_limits<std::int32_t>::min() + 100000, 0.0},
      {-2147000000, 0, std::numeric_limits<std::int32_t>::min(), 483648.0 / 5898240.0},
      // The largest value: 364 quarter turns.
      {std::numeric_limits<std::int32_t>::max(), 0, 364 * 5898240, 524287.0 / 5898240.0},
      // keyAngle wraps in 32 bits.
      {90 * kDegree, std::numeric_limits<std::int32_t>::max(),
       std::numeric_limits<std::int32_t>::min() + 5898239, 0.0},
  };
  for (const EvolutionCase &c : cases) {
    SCOPED_TRACE(c.evolution);
    RenderValues v = defaults();
    v.evolution = c.evolution;
    v.randomSeed = c.seed;
    const EdgeSettings s = computeEdgeSettings(v);
    EXPECT_EQ(s.keyAngle, c.keyAngle);
    EXPECT_EQ(s.fraction, c.fraction);
    EXPECT_GE(s.fraction, 0.0);
    EXPECT_LT(s.fraction, 1.0);
  }
}

struct CycleCase {
  std::int32_t checkbox;
  std::int32_t revolutions;
  std::int32_t cycle;
};

// One revolution is 360 * 65536 = 23592960, and the default cycle 2123366400 equals 90 of them.
// The 32-bit product is used only if it is positive: 91 still fits, 92 wraps to a negative value,
// and 183 wraps past 2^32 to 22544384.
TEST(RenderSettingsWorked, CycleFromRevolutionsOnlyWhenCycling) {
  const CycleCase cases[] = {
      {0, 3, 2123366400},  // off: revolutions ignored
      {1, 3, 70778880},
      {1, 1, 23592960},
      {1, 88, 88 * 23592960},
      {1, 91, 2146959360},
      {1, 0, 2123366400},  // below 1 keeps the default
      {1, -4, 2123366400},
      {0x100, 3, 2123366400},  // only the lowest byte counts
      {0x1FF, 3, 70778880},
      // From 92 the product wraps to zero or below: the default stays.
      {1, 92, 2123366400},
      {1, 182, 2123366400},
      {1, 8192, 2123366400},  // wraps to exactly 0
      // The wrapped product is positive again from 183 on; it is used.
      {1, 183, 22544384},
  };
  for (const CycleCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.checkbox << " " << c.revolutions);
    RenderValues v = defaults();
    // The checkbox is read through its lowest byte: 0x100 has a zero there and counts as off,
    // while 0x1FF has 0xFF and counts as on.
    v.cycleEvolution = c.checkbox;
    v.cycleRevolutions = c.revolutions;
    EXPECT_EQ(computeEdgeSettings(v).cycle, c.cycle);
  }
}

// 1090 degrees is 10 plus three full revolutions, exactly the cycle length. Both angles leave the
// same fraction, 10/90, and their keys differ by 12 quarter turns = 70778880, so the lattices must
// match bit for bit.
TEST(RenderSettingsWorked, ThreeRevolutionCycleRepeatsTheLattice) {
  RenderValues v = defaults();
  v.cycleEvolution = 1;
  v.cycleRevolutions = 3;
  v.randomSeed = 321;
  v.evolution = 10 * kDegree;
  const auto at10 = latticeOf(computeEdgeSettings(v));
  v.evolution = 1090 * kDegree;
  const auto at1090 = latticeOf(computeEdgeSettings(v));
  EXPECT_TRUE(sameLattice(*at10, *at1090));

  // Not cycling, 1090 degrees is a different frame.
  v.cycleEvolution = 0;
  // Evolution is still 1090 here; switching cycling off changes the cycle alone, back to the
  // default, and the two keys no longer coincide.
  const auto free1090 = latticeOf(computeEdgeSettings(v));
  EXPECT_FALSE(sameLattice(*at10, *free1090));
}

// One step before a turn the fraction is 5898239/5898240 on the old key; at the turn it is 0 on
// the next key. The end of one interval must meet the start of the next, or the animation would
// jump every 90 degrees. Turn -1 checks the same below zero.
TEST(RenderSettingsWorked, LatticeIsContinuousAcrossAQuarterTurn) {
  for (const std::int32_t turn : {1, 2, -1}) {
    SCOPED_TRACE(turn);
    RenderValues v = defaults();
    v.randomSeed = 77;
    v.evolution = turn * 5898240 - 1;
    const EdgeSettings before = computeEdgeSettings(v);
    v.evolution = turn * 5898240;
    const EdgeSettings after = computeEdgeSettings(v);
    // These are assertions because the lattice comparison means something only if the two settings
    // really lie on either side of a key change.
    ASSERT_EQ(after.keyAngle - before.keyAngle, 5898240);
    ASSERT_EQ(after.fraction, 0.0);
    // One 16.16 step of Evolution moves no entry by more than a tiny amount.
    EXPECT_LT(maxDifference(*latticeOf(before), *latticeOf(after)), 1e-5);
    // A tenth of a turn away the lattice has visibly moved.
    v.evolution = turn * 5898240 + 9 * kDegree;
    // Guards the check above, which a lattice that never changed would pass as well.
    EXPECT_GT(maxDifference(*latticeOf(after), *latticeOf(computeEdgeSettings(v))), 1e-3);
  }
}

// The end value is width * height * 3 modulo 2^32, read as signed: 96 * 64 * 3 = 18432, while
// 30000 * 30000 * 3 = 2700000000 turns into -1594967296. A large layer can thus yield a negative
// end, or a positive one that is too small, as 40000 x 40000 does.
TEST(RenderSettingsWorked, BorderProgressEndWrapsIn32Bits) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
    std::int32_t end;
  };
  const Case cases[] = {
      {96, 64, 18432},           {0, 64, 0},   {96, 0, 0}, {30000, 30000, -1594967296},
      {40000, 40000, 505032704}, {-2, 5, -30},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    RenderValues v = defaults();
    v.width = c.width;
    v.height = c.height;
    EXPECT_EQ(computeEdgeSettings(v).borderProgressEnd, c.end);
  }
}

// Types 5 and 6 use Complexity + 1 and the others Complexity itself. The addition has to wrap from
// INT32_MAX to INT32_MIN without signed overflow, which is undefined in C++. Complexity -1 gives 0
// octaves.
TEST(RenderSettingsWorked, RustyOctavesAddOneWrapping) {
  RenderValues v = defaults(5);
  v.complexity = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(computeEdgeSettings(v).octaves, std::numeric_limits<std::int32_t>::min());
  v.edgeType = 1;
  EXPECT_EQ(computeEdgeSettings(v).octaves, std::numeric_limits<std::int32_t>::max());
  v.edgeType = 6;
  v.complexity = -1;
  EXPECT_EQ(computeEdgeSettings(v).octaves, 0);
}

// Values the parameter ranges never deliver still give defined settings, and
// the routines run on them without undefined behaviour (the sanitizer build
// halts on any).
TEST(RenderSettingsWorked, DegenerateValuesStayDefined) {
  struct Case {
    const char *name;
    RenderValues values;
  };
  RenderValues scale0 = defaults();
  scale0.scale = 0;
  RenderValues height0 = defaults();
  height0.height = 0;
  RenderValues width0 = defaults();
  width0.width = 0;
  RenderValues extremes = defaults();
  extremes.evolution = std::numeric_limits<std::int32_t>::min();
  extremes.randomSeed = std::numeric_limits<std::int32_t>::max();
  extremes.offsetX = std::numeric_limits<std::int32_t>::max();
  extremes.offsetY = std::numeric_limits<std::int32_t>::min();
  extremes.stretch = std::numeric_limits<std::int32_t>::min();
  // The raw value 1 is 1/65536, the smallest positive Scale, which drives the frequencies very
  // high while the other fields sit at the ends of their ranges.
  extremes.scale = 1;
  RenderValues flat = defaults();
  // Edge Sharpness -1 at Scale 10 makes the gain 0 and the bias infinite.
  flat.edgeSharpness = -kOne;
  // s = -1 * (10 * 0.01) = -0.1, so 10 s + 1 is 0 and the bias 0.5 - 0.5 / 0 is negative infinity.
  flat.scale = 10 * kOne;
  const Case cases[] = {{"scale 0", scale0},
                        {"height 0", height0},
                        {"width 0", width0},
                        {"extremes", extremes},
                        {"gain 0", flat}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Just the types 1 to 8, as the others have a null routine, which the call below could not go
    // through.
    for (std::int32_t type = 1; type <= 8; ++type) {
      RenderValues v = c.values;
      v.edgeType = type;
      const EdgeSettings s = computeEdgeSettings(v);
      EXPECT_GT(s.cycle, 0);
      EXPECT_GE(s.fraction, 0.0);
      EXPECT_LT(s.fraction, 1.0);
      // Filled by hand from the settings, field by field. The lattice is held inside the context
      // and has to be built before the first routine call; the positive cycle checked above goes
      // into that build.
      auto ctx = std::make_unique<fraywick::EdgeContext>();
      ctx->gain = s.gain;
      ctx->bias = s.bias;
      ctx->freqX = s.freqX;
      ctx->freqY = s.freqY;
      ctx->octaves = s.octaves;
      ctx->phaseX = s.phaseX;
      ctx->phaseY = s.phaseY;
      ctx->influence = s.influence;
      ctx->edgeColor = s.edgeColor;
      fraywick::buildLattice(s.keyAngle, fraywick::kQuarterTurn, s.cycle, s.fraction, ctx->lattice);
      for (std::int32_t y = 0; y < 3; ++y) {
        // The first byte of out is set below and above the 180 of in, to take the routines through
        // different inputs. Pixels are made anew for each call, so no result feeds the next. Only
        // the return value 0 is checked, not the colours written.
        for (std::uint8_t ao : {std::uint8_t{1}, std::uint8_t{90}, std::uint8_t{200}}) {
          const fx::Pixel8 in{180, 10, 120, 250};
          fx::Pixel8 out{ao, 10, 120, 250};
          EXPECT_EQ(s.routine(ctx.get(), y * 7, y, &in, &out), 0);
        }
      }
    }
  }
  EXPECT_TRUE(std::isinf(computeEdgeSettings(scale0).freqX));
  EXPECT_TRUE(std::isinf(computeEdgeSettings(height0).invHeight));
  // The loop changed copies, so flat still has edge type 1, whose gain follows 10 s + 1.
  // Photocopy, for one, would not give 0 by way of Scale.
  const EdgeSettings f = computeEdgeSettings(flat);
  EXPECT_EQ(f.gain, 0.0);
  EXPECT_TRUE(std::isinf(f.bias));
}

}  // namespace
