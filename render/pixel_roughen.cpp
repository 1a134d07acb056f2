// Roughen, Roughen Color and Spiky: the noise moves the border alpha, the
// input colour is mixed back in by the two alphas, and Roughen Color tints
// the edge.
#include "render/edge_rules.h"
#include "render/pixel_routines.h"
#include "render/walk_paths.h"

namespace fraywick {

namespace {

// The exits the three types share: a transparent output stays, an opaque
// one becomes the input.
bool roughenSettled(const fx::Pixel8 &in, fx::Pixel8 &out) {
  if (out.alpha == 0) return true;
  if (out.alpha == 255) {
    out = in;
    return true;
  }
  return false;
}

// The steps the three types share after their exits: the alpha and the
// input colour blend are written and big holds the unclamped alpha value V.
template <bool kSpike, class Path>
void roughenSteps(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                  fx::Pixel8 &out, double &big) {
  const double ao = static_cast<double>(out.alpha);
  const double ai = static_cast<double>(in.alpha);
  const double a = ao * kByteScale;
  const double w = (ai * a) * kByteScale;
  double v = a;
  if constexpr (kSpike) {
    v = pixelWalkBicubic<Path>(ctx, x, y, 1.0, v, SpikeRule{1.0 - a});
  } else {
    v = pixelWalkBicubic<Path>(ctx, x, y, 1.0, v, MidBandRule{});
  }
  big = sharpnessCurve(ctx, v, a) * ao;
  out.alpha = storeByte(big);
  if (in.alpha != 0) {
    const double rest = 1.0 - w;
    out.red = mixByte(in.red, w, out.red, rest);
    out.green = mixByte(in.green, w, out.green, rest);
    out.blue = mixByte(in.blue, w, out.blue, rest);
  }
}

struct Roughen {
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    double big = 0.0;
    roughenSteps<false, Path>(ctx, x, y, in, out, big);
    return fx::kErrNone;
  }
};

struct RoughenColor {
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    double big = 0.0;
    roughenSteps<false, Path>(ctx, x, y, in, out, big);
    // Full Edge Color up to V = 255, fading back to the blended colour by
    // V = 255 + 1/k. A NaN t stays NaN and its channels truncate to 0.
    double t = (big - 255.0) * kByteScale;
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    const double rest = 1.0 - t;
    out.red = mixByte(ctx.edgeColor.red, rest, out.red, t);
    out.green = mixByte(ctx.edgeColor.green, rest, out.green, t);
    out.blue = mixByte(ctx.edgeColor.blue, rest, out.blue, t);
    return fx::kErrNone;
  }
};

struct Spiky {
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    double big = 0.0;
    roughenSteps<true, Path>(ctx, x, y, in, out, big);
    return fx::kErrNone;
  }
};

}  // namespace

fx::Err pixelRoughen(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                     fx::Pixel8 *out) {
  return runRoutine<Roughen>(refcon, x, y, in, out);
}

fx::Err pixelRoughenColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                          fx::Pixel8 *out) {
  return runRoutine<RoughenColor>(refcon, x, y, in, out);
}

fx::Err pixelSpiky(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                   fx::Pixel8 *out) {
  return runRoutine<Spiky>(refcon, x, y, in, out);
}

}  // namespace fraywick
