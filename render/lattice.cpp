/*
 * Seeds six generator streams from evenly spaced key angles, then blends their draws with a cubic
 * B-spline into the noise lattice. buildLattice warms the streams up and hands them by value to
 * one of two fills. Both fills must give the same bits, so a change here to the draw order or the
 * arithmetic has to be matched in fillLatticeAvx2.
 */
#include "render/lattice.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "render/lattice_fill.h"
#include "render/numeric.h"
#include "render/sampler_dispatch.h"

namespace fraywick {

namespace {

// Same series for every render and every Random Seed.
constexpr std::uint32_t kTimeOffsetSeed = 12356789u;
constexpr int kWarmUpSteps = 5;

}  // namespace

std::array<std::uint32_t, kKeyStreams> keySeeds(std::int32_t keyAngle, std::int32_t step,
                                                std::int32_t cycle) {
  std::array<std::uint32_t, kKeyStreams> seeds{};
  const double m = static_cast<double>(cycle);
  for (int n = 0; n < kKeyStreams; ++n) {
    // keyAngle + (n - 2) * step, wrapping: unsigned, never signed overflow.
    const std::uint32_t offset =
        static_cast<std::uint32_t>(n - 2) * static_cast<std::uint32_t>(step);
    const std::int32_t kn =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(keyAngle) + offset);
    // With keyAngle 0, step 5898240 and cycle 23592960, n = 0 gives kn = -11796480; the quotient
    // truncates to 0 and the negative remainder is lifted to 11796480. n = 4 gives that same seed,
    // so the noise closes up over a cycle.
    const double r = positiveModulo(static_cast<double>(kn), m);
    seeds[static_cast<std::size_t>(n)] = static_cast<std::uint32_t>(truncToInt32(r));
  }
  return seeds;
}

bool fillLatticeBase(LatticeStreams streams, double fraction, double *v) {
  bool finite = true;
  std::array<std::uint32_t, kKeyStreams> &key = streams.key;
  for (int k = 0; k < kLatticeEntries; ++k) {
    const double t = lcgSigned(streams.time) + fraction;
    // All six streams advance for every entry, whichever segment is used.
    const double g0 = lcgSigned(key[0]);
    const double g1 = lcgSigned(key[1]);
    const double g2 = lcgSigned(key[2]);
    const double g3 = lcgSigned(key[3]);
    const double g4 = lcgSigned(key[4]);
    const double g5 = lcgSigned(key[5]);
    double entry = 0.0;
    // The segments join smoothly: t = -0.25 blends g0..g3 at 0.75, and at t = 0 either side gives
    // (g1 + 4 * g2 + g3) * 0.2.
    if (t < 0.0) {
      entry = bsplineBlend(g0, g1, g2, g3, t + 1.0);
    } else if (t > 1.0) {
      entry = bsplineBlend(g2, g3, g4, g5, t - 1.0);
    } else {
      entry = bsplineBlend(g1, g2, g3, g4, t);
    }
    v[k] = entry;
    // A NaN entry fails the comparison, and one failure holds to the end.
    finite = finite && std::fabs(entry) <= kLargestEntry;
  }
  return finite;
}

void buildLattice(std::int32_t keyAngle, std::int32_t step, std::int32_t cycle, double fraction,
                  Lattice &lattice) {
  LatticeStreams streams;
  streams.time = kTimeOffsetSeed;
  streams.key = keySeeds(keyAngle, step, cycle);
  // Only the key streams are warmed up; the time stream starts right at its seed.
  for (std::uint32_t &s : streams.key) {
    for (int w = 0; w < kWarmUpSteps; ++w) lcgNext(s);
  }
  lattice.avx2Ready = cpuHasAvx2();
#if defined(__x86_64__)
  if (lattice.avx2Ready) {
    lattice.finiteSamples = fillLatticeAvx2(streams, fraction, lattice.v);
    return;
  }
#endif
  lattice.finiteSamples = fillLatticeBase(streams, fraction, lattice.v);
}

}  // namespace fraywick
