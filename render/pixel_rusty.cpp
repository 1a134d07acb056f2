// Rusty and Rusty Color: a noise of their own eats into the input's alpha
// where it rises above a threshold set by the Fractal Influence, harder where
// the border pass left the pixel less opaque.
#include "render/edge_rules.h"
#include "render/pixel_routines.h"
#include "render/tint_rows.h"
#include "render/walk_paths.h"

namespace fraywick {

namespace {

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

// The noise less the threshold, d, and the excess e it scales to.
struct Rust {
  double d;
  double e;
};

// The steps both types share after the exits.
template <class Path>
Rust rustSteps(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &out) {
  const double a = static_cast<double>(out.alpha) * kByteScale;
  // Half the square of one bicubic sample at the unscaled start point, then
  // bilinear octaves from amplitude 0.3, simply summed.
  const double n = pixelStartBicubic<Path>(ctx, x, y);
  const double v = pixelWalkBilinear<Path>(ctx, x, y, 0.3, n * (n * 0.5), SumRule{});
  const double d = v - (1.1 - ctx.influence);
  return Rust{d, d * (((1.0 - a) * ctx.gain) * 2.0)};
}

// The alpha the excess leaves. An excess of 1 or more makes the factor
// 1 - e at most 0, so the alpha is 0, as for a pixel eaten away; so is a
// NaN excess's.
inline std::uint8_t rustedAlpha(const fx::Pixel8 &in, double e) {
  return storeByte((1.0 - e) * static_cast<double>(in.alpha));
}

// The rusted alpha capped at the input's, for contexts with rustByCap.
inline std::uint8_t cappedRustedAlpha(const fx::Pixel8 &in, double e) {
  return storeByteAtMost((1.0 - e) * static_cast<double>(in.alpha), in.alpha);
}

// All ones where the rusted alpha b takes a partial tint (128 to 254).
inline std::uint32_t partTintMask(std::uint8_t b) {
  return maskOf(static_cast<std::uint32_t>(b - kFirstPartTint) <
                static_cast<std::uint32_t>(kPartTints));
}

// Rusty Color's pixel for a partial tint (b 128 to 254): the input's colour
// mixed toward the Edge Color by t = (255 - b) * kHalfByteScale, alpha b.
// Where the tables hold the pixel, the render's tint row for b has the
// mix's products that do not involve the input.
template <class Path>
fx::Pixel8 partTint(const EdgeContext &ctx, const fx::Pixel8 &in, std::uint8_t b) {
  if constexpr (Path::kTabled) {
    return Path::tintColor(ctx.partTints[b - kFirstPartTint], in, b);
  } else {
    const double t = partTintOf(b);
    return withAlpha(Path::mixColor(ctx.edgeColor, t, in, 1.0 - t), b);
  }
}

struct Rusty {
  static constexpr WalkForm kForm = WalkForm::Bilinear;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return rustySettled(in, out); }

  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const Rust r = rustSteps<Path>(ctx, x, y, out);
    if (ctx.rustByCap) [[likely]] {
      // The excess is d times a positive finite scale: at d <= 0 it is at
      // most 0 and the rusted alpha at least the input's, so the cap keeps
      // the input's; above 0 (or NaN) the rusted alpha is at most the
      // input's and the cap leaves it. One compare before the store, and
      // no pick after it.
      out = withAlpha(in, cappedRustedAlpha(in, r.e));
      return fx::kErrNone;
    }
    // Whether the noise reaches the threshold changes from pixel to pixel
    // across the band, so the input or the rusted pixel is picked by mask.
    out = pickByMask(notAtMostZeroMask(r.d), withAlpha(in, rustedAlpha(in, r.e)), in);
    return fx::kErrNone;
  }
};

struct RustyColor {
  static constexpr WalkForm kForm = WalkForm::Bilinear;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) { return rustySettled(in, out); }

  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const Rust r = rustSteps<Path>(ctx, x, y, out);
    if (ctx.rustByCap) [[likely]] {
      // As in Rusty: capped, the alpha is the rusted one where the noise
      // passes the threshold and the input's elsewhere, so only the
      // colour's choices need the mask.
      const std::uint32_t eaten = notAtMostZeroMask(r.d);
      const std::uint8_t b = cappedRustedAlpha(in, r.e);
      const std::uint32_t partial = partTintMask(b);
      if ((eaten & partial) != 0) [[unlikely]] {
        out = partTint<Path>(ctx, in, b);
        return fx::kErrNone;
      }
      const std::uint32_t tinted = eaten & maskOf(static_cast<std::uint32_t>(b) - 1u < 254u);
      out = withAlpha(pickByMask(tinted, ctx.edgeColor, in), b);
      return fx::kErrNone;
    }
    const std::uint8_t b = rustedAlpha(in, r.e);
    // The tint toward the Edge Color, t = (255 - b) * kHalfByteScale, is full
    // (t >= 1) for b up to 127 and partial from 128; an alpha of 0 or 255
    // keeps the input's colour. Only a partial tint needs the mix, and
    // takes the one branch; the other outcomes follow the noise from
    // pixel to pixel and are picked by mask.
    const std::uint32_t eaten = notAtMostZeroMask(r.d);
    const std::uint32_t partial = partTintMask(b);
    if ((eaten & partial) != 0) [[unlikely]] {
      out = partTint<Path>(ctx, in, b);
      return fx::kErrNone;
    }
    // Both picks use the masks as they stand: a test of `eaten` would form
    // the mask again from it.
    const fx::Pixel8 color =
        pickByMask(maskOf(static_cast<std::uint32_t>(b) - 1u < 254u), ctx.edgeColor, in);
    out = pickByMask(eaten, withAlpha(color, b), in);
    return fx::kErrNone;
  }
};

}  // namespace

bool rustyCapFits(double gain) {
  // The scale is ((1 - a) * gain) * 2 with 1 - a at least 1 - 254 *
  // kByteScale, about 0.0039, for a band pixel: normal and finite here.
  return gain >= 1e-300 && gain <= 1e300;
}

fx::Err pixelRusty(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                   fx::Pixel8 *out) {
  return runRoutine<Rusty>(refcon, x, y, in, out);
}

fx::Err pixelRustyColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                        fx::Pixel8 *out) {
  return runRoutine<RustyColor>(refcon, x, y, in, out);
}

}  // namespace fraywick
