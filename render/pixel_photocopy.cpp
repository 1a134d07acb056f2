// Photocopy and Photocopy Color: a start value built from both alphas,
// shaped by the mid-band noise, either caps the input's alpha or chooses
// between the Edge Color and the input's colour.

#include "render/edge_rules.h"
#include "render/pixel_routines.h"
#include "render/walk_paths.h"

namespace fraywick {

namespace {

// The exits both types share, in their order: a transparent input is
// copied, then a transparent output stays. Opaque pixels have no exit.
bool photocopySettled(const fx::Pixel8 &in, fx::Pixel8 &out) {
  if (in.alpha == 0) {
    out = in;
    return true;
  }
  return out.alpha == 0;
}

// The shaped value m of a pixel that passed the exits.
template <class Path>
double photocopyShape(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                      const fx::Pixel8 &out) {
  const std::int32_t bracket =
      static_cast<std::int32_t>(in.alpha) - 2 * static_cast<std::int32_t>(out.alpha) + 265;
  const double p = static_cast<double>(bracket) * kByteScale;
  double v = p;
  if (p <= 0.0) v = 0.0;
  if (p >= 1.0) v = 1.0;
  // A start of 0 or 1 is a fixed point of the mid-band rule, v + s * 0,
  // while every sample is finite: the walk would return it unchanged. Such
  // starts come in runs where the border pass halved the alpha.
  if ((p > 0.0 && p < 1.0) || !ctx.lattice.finiteSamples) {
    v = pixelWalkBicubic<Path>(ctx, x, y, 1.0, v, MidBandRule{});
  }
  return (((v - p) * ctx.influence) + p) * ctx.gain;
}

struct Photocopy {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return photocopySettled(in, out); }

  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const double m = photocopyShape<Path>(ctx, x, y, in, out);
    out = withAlpha(in, storeByteAtMost(m * static_cast<double>(in.alpha), in.alpha));
    return fx::kErrNone;
  }
};

struct PhotocopyColor {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return photocopySettled(in, out); }

  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const double m = photocopyShape<Path>(ctx, x, y, in, out);
    if (m <= 0.0) {
      out = withAlpha(ctx.edgeColor, in.alpha);
      return fx::kErrNone;
    }
    if (m >= 1.0) {
      out = in;
      return fx::kErrNone;
    }
    // A NaN m lands here and its channels truncate to 0.
    out = Path::mixColor(ctx.edgeColor, 1.0 - m, in, m);
    return fx::kErrNone;
  }
};

}  // namespace

fx::Err pixelPhotocopy(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                       fx::Pixel8 *out) {
  return runRoutine<Photocopy>(refcon, x, y, in, out);
}

fx::Err pixelPhotocopyColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                            fx::Pixel8 *out) {
  return runRoutine<PhotocopyColor>(refcon, x, y, in, out);
}

}  // namespace fraywick
