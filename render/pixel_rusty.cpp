// Rusty and Rusty Color: a noise of their own eats into the input's alpha
// where it rises above a threshold set by the Fractal Influence, harder where
// the border pass left the pixel less opaque.
#include "render/edge_rules.h"
#include "render/pixel_routines.h"
#include "render/walk_paths.h"

namespace fraywick {

namespace {

// Bytes to 0..1 over 127 steps; just under 1/127, so 127 steps stay below 1.0.
constexpr double kHalfByteScale = 0.007874015748;

// The exits both types share: a transparent output stays; an opaque output
// or a transparent input becomes the input.
bool rustySettled(const fx::Pixel8 &in, fx::Pixel8 &out) {
  if (out.alpha == 0) return true;
  if (out.alpha == 255 || in.alpha == 0) {
    out = in;
    return true;
  }
  return false;
}

// The shared steps after the exits, up to the scaled excess. Returns false
// when the pixel is settled and written; otherwise e holds the excess,
// below 1.0 (or NaN), and the caller writes the pixel, in's colour with an
// alpha of its own, in one store.
template <class Path>
bool rustySteps(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                fx::Pixel8 &out, double &e) {
  const double a = static_cast<double>(out.alpha) * kByteScale;
  // Half the square of one bicubic sample at the unscaled start point, then
  // bilinear octaves from amplitude 0.3, simply summed.
  const double n = pixelStartBicubic<Path>(ctx, x, y);
  const double v = pixelWalkBilinear<Path>(ctx, x, y, 0.3, n * (n * 0.5), SumRule{});
  const double d = v - (1.1 - ctx.influence);
  if (d <= 0.0) {
    out = in;
    return false;
  }
  e = d * (((1.0 - a) * ctx.gain) * 2.0);
  if (e >= 1.0) {
    out = withAlpha(in, 0);
    return false;
  }
  return true;
}

struct Rusty {
  static constexpr WalkForm kForm = WalkForm::Bilinear;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return rustySettled(in, out); }

  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    double e = 0.0;
    if (rustySteps<Path>(ctx, x, y, in, out, e)) {
      out = withAlpha(in, storeByte((1.0 - e) * static_cast<double>(in.alpha)));
    }
    return fx::kErrNone;
  }
};

struct RustyColor {
  static constexpr WalkForm kForm = WalkForm::Bilinear;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return rustySettled(in, out); }

  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    double e = 0.0;
    if (!rustySteps<Path>(ctx, x, y, in, out, e)) return fx::kErrNone;
    const std::uint8_t b = storeByte((1.0 - e) * static_cast<double>(in.alpha));
    if (b == 0 || b == 255) {
      out = withAlpha(in, b);
      return fx::kErrNone;
    }
    const double t = static_cast<double>(255 - static_cast<std::int32_t>(b)) * kHalfByteScale;
    if (t < 1.0) {
      out = withAlpha(Path::mixColor(ctx.edgeColor, t, in, 1.0 - t), b);
    } else {
      out = withAlpha(ctx.edgeColor, b);
    }
    return fx::kErrNone;
  }
};

}  // namespace

fx::Err pixelRusty(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                   fx::Pixel8 *out) {
  return runRoutine<Rusty>(refcon, x, y, in, out);
}

fx::Err pixelRustyColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                        fx::Pixel8 *out) {
  return runRoutine<RustyColor>(refcon, x, y, in, out);
}

}  // namespace fraywick
