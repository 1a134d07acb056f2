#include "render/lattice.h"

#include <cstdint>

#include "render/numeric.h"

namespace fraywick {

namespace {

// Same series for every render and every Random Seed.
constexpr std::uint32_t kTimeOffsetSeed = 12356789u;
constexpr int kKeyStreams = 6;
constexpr int kWarmUpSteps = 5;

// Key angle plus m steps in 32-bit wrapping arithmetic, done unsigned.
std::int32_t keyAngleAt(std::int32_t keyAngle, std::int32_t step, std::int32_t m) {
  const std::uint32_t k = static_cast<std::uint32_t>(keyAngle) +
                          static_cast<std::uint32_t>(m) * static_cast<std::uint32_t>(step);
  return static_cast<std::int32_t>(k);
}

}  // namespace

void buildLattice(std::int32_t keyAngle, std::int32_t step, std::int32_t cycle, double fraction,
                  Lattice &lattice) {
  std::uint32_t key[kKeyStreams] = {0u, 0u, 0u, 0u, 0u, 0u};
  for (int n = 0; n < kKeyStreams; ++n) {
    const std::int32_t kn = keyAngleAt(keyAngle, step, n - 2);
    const double r = positiveModulo(static_cast<double>(kn), static_cast<double>(cycle));
    // In [0, cycle) for cycle > 0; the saturating truncation keeps other
    // cycles defined.
    key[n] = static_cast<std::uint32_t>(truncToInt32(r));
  }
  for (std::uint32_t &s : key) {
    for (int w = 0; w < kWarmUpSteps; ++w) lcgNext(s);
  }
  std::uint32_t timeOffset = kTimeOffsetSeed;
  for (double &entry : lattice.v) {
    const double t = lcgSigned(timeOffset) + fraction;
    const double g0 = lcgSigned(key[0]);
    const double g1 = lcgSigned(key[1]);
    const double g2 = lcgSigned(key[2]);
    const double g3 = lcgSigned(key[3]);
    const double g4 = lcgSigned(key[4]);
    const double g5 = lcgSigned(key[5]);
    if (t < 0.0) {
      entry = bsplineBlend(g0, g1, g2, g3, t + 1.0);
    } else if (t > 1.0) {
      entry = bsplineBlend(g2, g3, g4, g5, t - 1.0);
    } else {
      entry = bsplineBlend(g1, g2, g3, g4, t);
    }
  }
}

}  // namespace fraywick
