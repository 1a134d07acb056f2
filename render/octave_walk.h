// The octave loop every pixel routine shares.
#pragma once

#include <cstdint>
#include <type_traits>

#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/sampling.h"

namespace fraywick {

struct WalkPoint {
  double x;
  double y;
};

// Unscaled start point of pixel (x, y): phaseX - x * freqX, phaseY - y * freqY.
inline WalkPoint walkStart(const EdgeContext &ctx, std::int32_t x, std::int32_t y) {
  return WalkPoint{ctx.phaseX - static_cast<double>(x) * ctx.freqX,
                   ctx.phaseY - static_cast<double>(y) * ctx.freqY};
}

// For each of `octaves` octaves: scale the point by -1.77 (before sampling, so
// the first octave already samples at -1.77 times the start), take
// s = sample(point) * amp, then amp *= 0.77, then v = rule(v, s).
// octaves < 1 runs nothing and returns v unchanged.
template <class Sampler, class Rule>
inline double octaveWalk(WalkPoint start, std::int32_t octaves, const Lattice &lattice,
                         double firstAmp, double v, Sampler sample, Rule rule) {
#if defined(__x86_64__)
  // The wide path runs the very same loop with the sampler inlined.
  if constexpr (std::is_same_v<Sampler, BicubicSampler>) {
    if (lattice.avx2Ready) {
      return octaveWalkBicubicAvx2(start.x, start.y, octaves, lattice, firstAmp, v, rule);
    }
  }
#endif
  double px = start.x;
  double py = start.y;
  double amp = firstAmp;
  for (std::int32_t i = 0; i < octaves; ++i) {
    px = px * -1.77;
    py = py * -1.77;
    const double s = sample(px, py, lattice) * amp;
    amp = amp * 0.77;
    v = rule(v, s);
  }
  return v;
}

}  // namespace fraywick
