// The octave walk as a plain loop over the plain samplers.
#pragma once

#include <cmath>
#include <cstdint>

#include "bench/baseline/plain_sampling.h"
#include "render/edge_context.h"

namespace fwbench {

struct PlainStart {
  double x;
  double y;
};

inline PlainStart plainStart(const fraywick::EdgeContext &ctx, std::int32_t x, std::int32_t y) {
  return PlainStart{ctx.phaseX - static_cast<double>(x) * ctx.freqX,
                    ctx.phaseY - static_cast<double>(y) * ctx.freqY};
}

// Scale by -1.77, sample, scale by the amplitude, fold into v; the amplitude
// shrinks by 0.77 after each sample.
template <bool kBilinear, class Fold>
double plainWalk(const fraywick::EdgeContext &ctx, PlainStart start, double firstAmp, double v,
                 Fold fold) {
  double px = start.x;
  double py = start.y;
  double amp = firstAmp;
  for (std::int32_t i = 0; i < ctx.octaves; ++i) {
    px = px * -1.77;
    py = py * -1.77;
    const double sample = kBilinear ? plainSampleBilinear(px, py, ctx.lattice.v)
                                    : plainSampleBicubic(px, py, ctx.lattice.v);
    const double s = sample * amp;
    amp = amp * 0.77;
    v = fold(v, s);
  }
  return v;
}

inline double plainMidBand(double v, double s) {
  return v + s * ((1.0 - std::fabs(v)) * std::fabs(v));
}

}  // namespace fwbench
