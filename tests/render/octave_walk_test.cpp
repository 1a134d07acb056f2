#include "render/octave_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/sampling.h"

namespace fraywick {
namespace {

struct Call {
  double x;
  double y;
};

// Returns 1.0 everywhere, so each scaled sample is the octave's amplitude,
// and records where it was asked.
struct RecordingSampler {
  // A pointer, so that copies of the sampler write to the same list and the const call operator
  // can still append.
  std::vector<Call> *calls;
  double operator()(double x, double y, const Lattice &) const {
    calls->push_back(Call{x, y});
    return 1.0;
  }
};

struct Step {
  double v;
  double s;
};

// Records the accumulator it received and the scaled sample, then sums.
struct RecordingRule {
  std::vector<Step> *steps;
  double operator()(double v, double s) const {
    steps->push_back(Step{v, s});
    return v + s;
  }
};

// The lists are not cleared between walks, so a test that walks more than once sees the calls of
// all its walks together.
class OctaveWalkTest : public ::testing::Test {
 protected:
  // Never filled by buildLattice, because RecordingSampler ignores its contents.
  std::unique_ptr<Lattice> lattice = std::make_unique<Lattice>();
  std::vector<Call> calls;
  std::vector<Step> steps;

  double walk(WalkPoint start, std::int32_t octaves, double firstAmp, double v) {
    return octaveWalk(start, octaves, *lattice, firstAmp, v, RecordingSampler{&calls},
                      RecordingRule{&steps});
  }
};

TEST_F(OctaveWalkTest, ScalesBeforeSamplingAndDampsAfter) {
  const WalkPoint start{2.0, -0.5};
  const double v = walk(start, 4, 1.0, 0.25);
  ASSERT_EQ(calls.size(), 4u);
  ASSERT_EQ(steps.size(), 4u);
  // The first octave already samples at -1.77 times the start, mirrored.
  EXPECT_EQ(calls[0].x, -3.54);
  EXPECT_EQ(calls[0].y, 0.885);
  double px = start.x;
  double py = start.y;
  for (std::size_t n = 0; n < calls.size(); ++n) {
    // Multiplied step by step like the walk itself; a power of -1.77 could round differently and
    // fail the exact comparison.
    px = px * -1.77;
    py = py * -1.77;
    EXPECT_EQ(calls[n].x, px) << n;
    EXPECT_EQ(calls[n].y, py) << n;
  }
  const double amps[] = {1.0, 0.77, 0.5929, 0.456533};
  double acc = 0.25;
  for (std::size_t n = 0; n < steps.size(); ++n) {
    EXPECT_NEAR(steps[n].s, amps[n], 1e-15) << n;
    EXPECT_EQ(steps[n].v, acc) << n;  // the rule sees the previous result
    // Adds the recorded sample, not the table value, so the sum carries the same rounding as the
    // walk and can be compared exactly.
    acc = acc + steps[n].s;
  }
  EXPECT_EQ(steps[0].s, 1.0);  // the amplitude moves on only after the sample
  EXPECT_EQ(v, acc);
}

TEST_F(OctaveWalkTest, RustyFormAmplitudes) {
  walk(WalkPoint{1.0, 1.0}, 3, 0.3, 0.0);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].s, 0.3);
  EXPECT_NEAR(steps[1].s, 0.231, 1e-16);
  EXPECT_NEAR(steps[2].s, 0.17787, 1e-16);
}

TEST_F(OctaveWalkTest, NoOctaveBelowOne) {
  // The most negative count is included because a loop counting down to zero would run on from
  // there. The starting value comes back untouched.
  for (const std::int32_t octaves : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(walk(WalkPoint{3.0, 4.0}, octaves, 1.0, 0.625), 0.625) << octaves;
    EXPECT_TRUE(calls.empty()) << octaves;
    EXPECT_TRUE(steps.empty()) << octaves;
  }
  EXPECT_EQ(walk(WalkPoint{3.0, 4.0}, 1, 1.0, 0.625), 1.625);
  // One call in total also confirms that the walks above recorded nothing.
  EXPECT_EQ(calls.size(), 1u);
}

TEST(OctaveWalk, StartPointFromPhasesAndFrequencies) {
  auto ctx = std::make_unique<EdgeContext>();
  ctx->phaseX = 12.5;
  ctx->phaseY = 3.0;
  ctx->freqX = 0.125;
  ctx->freqY = 0.0625;
  const WalkPoint p = walkStart(*ctx, 101, 37);
  // The point is the phase less pixel times frequency: 12.5 - 101 * 0.125 = -0.125, and 3.0 - 37 *
  // 0.0625 = 0.6875. These values are exact in binary.
  EXPECT_EQ(p.x, -0.125);
  EXPECT_EQ(p.y, 0.6875);
  const WalkPoint far = walkStart(*ctx, std::numeric_limits<std::int32_t>::min(), -1);
  // The product is formed in double; negating INT32_MIN as an integer would overflow.
  EXPECT_EQ(far.x, 12.5 + 268435456.0);
  EXPECT_EQ(far.y, 3.0625);
}

// End-to-end values from an independent implementation on the worked
// lattice, with the two accumulation rules the pixel routines use.
TEST(WorkedWalk, AccumulatedNoise) {
  auto l = std::make_unique<Lattice>();
  buildLattice(0, kQuarterTurn, 2123366400, 0.0, *l);
  // The weight (1 - |v|) * |v| is 0.25 at v = 0.5 and 0 at 0 and 1, so noise moves middle values
  // most and leaves the extremes alone.
  const auto midBand = [](double v, double s) {
    return v + s * ((1.0 - std::fabs(v)) * std::fabs(v));
  };
  const auto sum = [](double v, double s) { return v + s; };

  EXPECT_EQ(octaveWalk(WalkPoint{0.3, -0.7}, 4, *l, 1.0, 0.4, BicubicSampler{}, midBand),
            0.44538915463953344);
  EXPECT_EQ(octaveWalk(WalkPoint{-0.125, 0.6875}, 10, *l, 1.0, 0.6, BicubicSampler{}, midBand),
            0.7761211694728727);
  const double n = sampleBicubic(0.3, -0.7, *l);
  // The starting value comes from a bicubic sample at the unscaled point, while the octaves use
  // the bilinear sampler. The grouping n * (n * 0.5) matters for the last bit.
  EXPECT_EQ(octaveWalk(WalkPoint{0.3, -0.7}, 5, *l, 0.3, n * (n * 0.5), BilinearSampler{}, sum),
            0.22621010566764135);
}

}  // namespace
}  // namespace fraywick
