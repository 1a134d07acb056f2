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

// The unclamped alpha value V the three types share after their exits,
// from the border pass's pixel `border`.
template <bool kSpike, class Path>
double roughenValue(const EdgeContext &ctx, std::int32_t x, std::int32_t y,
                    const fx::Pixel8 &border) {
  const double ao = static_cast<double>(border.alpha);
  const double a = ao * kByteScale;
  double v = a;
  if constexpr (kSpike) {
    v = pixelWalkBicubic<Path>(ctx, x, y, 1.0, v, SpikeRule{1.0 - a});
  } else {
    v = pixelWalkBicubic<Path>(ctx, x, y, 1.0, v, MidBandRule{});
  }
  return sharpnessCurve(ctx, v, a) * ao;
}

// The colour with the input blended in by the two alphas (its alpha byte
// is not the new one). A transparent input gives w = 0, and the mix
// in * 0 + border * 1 is the border pixel itself, so it needs no test.
template <class Path>
fx::Pixel8 roughenBlend(const fx::Pixel8 &in, const fx::Pixel8 &border) {
  const double a = static_cast<double>(border.alpha) * kByteScale;
  const double w = (static_cast<double>(in.alpha) * a) * kByteScale;
  return Path::mixColor(in, w, border, 1.0 - w);
}

// Roughen and Spiky: the new alpha over the blended colour. The border
// pixel is copied before `out` is written.
template <bool kSpike, class Path>
void roughenPlain(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                  fx::Pixel8 &out) {
  const fx::Pixel8 border = out;
  const double big = roughenValue<kSpike, Path>(ctx, x, y, border);
  out = withStoredAlpha(roughenBlend<Path>(in, border), big);
}

struct Roughen {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    roughenPlain<false, Path>(ctx, x, y, in, out);
    return fx::kErrNone;
  }
};

struct RoughenColor {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const fx::Pixel8 border = out;
    const double big = roughenValue<false, Path>(ctx, x, y, border);
    // Full Edge Color up to V = 255, fading back to the blended colour by
    // V = 255 + 1/k. The tint's mix is e * (1 - t) + c * t of byte
    // channels, which is e exactly at t = 0 and c at t = 1, so a pixel with
    // V up to 255 needs neither the blend nor the mix, and one past
    // 255 + 1/k needs no mix. t = (V - 255) * k is at most 0 exactly where
    // V is at most 255 (past 255, V - 255 is at least 2^-45 and k times it
    // does not underflow), so V itself is tested, before t is formed. A
    // NaN t stays NaN and its channels truncate to 0.
    if (big <= 255.0) {
      out = withStoredAlpha(ctx.edgeColor, big);
      return fx::kErrNone;
    }
    double t = (big - 255.0) * kByteScale;
    if (t > 1.0) t = 1.0;
    if (t == 1.0) {
      out = withStoredAlpha(roughenBlend<Path>(in, border), big);
    } else {
      out = withStoredAlpha(
          Path::mixColor(ctx.edgeColor, 1.0 - t, roughenBlend<Path>(in, border), t), big);
    }
    return fx::kErrNone;
  }
};

struct Spiky {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return roughenSettled(in, out); }
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    roughenPlain<true, Path>(ctx, x, y, in, out);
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
