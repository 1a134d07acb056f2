// Cut: the noise reshapes the alpha, scaled by the input's alpha; the colour
// is the input's.
#include "render/edge_rules.h"
#include "render/octave_walk.h"
#include "render/pixel_routines.h"
#include "render/sampling.h"

namespace fraywick {

fx::Err pixelCut(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                 fx::Pixel8 *out) {
  const EdgeContext &ctx = contextOf(refcon);
  if (out->alpha == 0) return fx::kErrNone;
  if (in->alpha == 0) {
    *out = *in;
    return fx::kErrNone;
  }
  if (out->alpha == 255) return fx::kErrNone;
  const double ao = static_cast<double>(out->alpha);
  const double a = ao * kByteScale;
  const double v = octaveWalk(walkStart(ctx, x, y), ctx.octaves, ctx.lattice, 1.0, a,
                              BicubicSampler{}, MidBandRule{});
  *out = *in;
  out->alpha = clampToByte(sharpnessCurve(ctx, v, a) * static_cast<double>(in->alpha));
  return fx::kErrNone;
}

}  // namespace fraywick
