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

// What the three types' shared steps leave: the new alpha, the colour with
// the input blended in (its alpha byte is not the new one) and the
// unclamped alpha value V.
struct RoughenResult {
  std::uint8_t alpha;
  fx::Pixel8 color;
  double big;
};

// The steps the three types share after their exits, from the border pass's
// pixel `border`. The result is returned rather than written, so a caller
// that goes on with it reads no byte back from a pixel it has just stored.
template <bool kSpike, class Path>
RoughenResult roughenSteps(const EdgeContext &ctx, std::int32_t x, std::int32_t y,
                           const fx::Pixel8 &in, const fx::Pixel8 border) {
  const double ao = static_cast<double>(border.alpha);
  const double ai = static_cast<double>(in.alpha);
  const double a = ao * kByteScale;
  const double w = (ai * a) * kByteScale;
  double v = a;
  if constexpr (kSpike) {
    v = pixelWalkBicubic<Path>(ctx, x, y, 1.0, v, SpikeRule{1.0 - a});
  } else {
    v = pixelWalkBicubic<Path>(ctx, x, y, 1.0, v, MidBandRule{});
  }
  const double big = sharpnessCurve(ctx, v, a) * ao;
  const fx::Pixel8 color = in.alpha != 0 ? Path::mixColor(in, w, border, 1.0 - w) : border;
  return RoughenResult{storeByte(big), color, big};
}

struct Roughen {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const RoughenResult r = roughenSteps<false, Path>(ctx, x, y, in, out);
    out = withAlpha(r.color, r.alpha);
    return fx::kErrNone;
  }
};

struct RoughenColor {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const RoughenResult r = roughenSteps<false, Path>(ctx, x, y, in, out);
    // Full Edge Color up to V = 255, fading back to the blended colour by
    // V = 255 + 1/k. A NaN t stays NaN and its channels truncate to 0.
    double t = (r.big - 255.0) * kByteScale;
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    out = withAlpha(Path::mixColor(ctx.edgeColor, 1.0 - t, r.color, t), r.alpha);
    return fx::kErrNone;
  }
};

struct Spiky {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const RoughenResult r = roughenSteps<true, Path>(ctx, x, y, in, out);
    out = withAlpha(r.color, r.alpha);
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
