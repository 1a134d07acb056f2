// The eight edge routines written plainly over the plain walk, step by step,
// in the host's pixel-routine form. Bench-only: the module's routines are
// timed against these and must write the same bytes.
#pragma once

#include <cmath>
#include <cstdint>

#include "bench/baseline/plain_walk.h"
#include "host/services.h"
#include "host/types.h"
#include "render/edge_context.h"
#include "render/numeric.h"

namespace fwbench {

// Computes each edge pixel's final bytes from three things: the input pixel, the pixel left in out
// by the border pass, and noise from the octave walk. The alpha that out holds on entry decides
// whether a routine exits early or walks, and it also sets the strength of the effect. The shared
// step functions do the exits and the noise, then hand back one unclamped number that the plain
// and colour variants turn into alpha or an edge colour blend. The context is only read and each
// call writes only its own pixel, so calls may run in any order. A pixel must hold its bordered
// value again before a second run.
inline constexpr double kPlainK = 0.003921568;
inline constexpr double kPlainHalfK = 0.007874015748;

// The cast is unchecked, so refcon must point at an EdgeContext that outlives the call.
inline const fraywick::EdgeContext &plainContext(void *refcon) {
  return *static_cast<const fraywick::EdgeContext *>(refcon);
}

inline std::uint8_t plainMix(std::uint8_t p, double wp, std::uint8_t q, double wq) {
  return fraywick::truncToByte(static_cast<double>(p) * wp + static_cast<double>(q) * wq);
}

// Roughen, Roughen Color and Spiky up to the input colour blend. Returns
// false when an exit settled the pixel; big is the unclamped alpha value.
template <bool kSpike>
bool plainRoughenSteps(const fraywick::EdgeContext &ctx, std::int32_t x, std::int32_t y,
                       const fx::Pixel8 &in, fx::Pixel8 &out, double &big) {
  if (out.alpha == 0) return false;
  if (out.alpha == 255) {
    out = in;
    return false;
  }
  // The entry alpha is saved here because out.alpha is overwritten before the colours are mixed.
  const double ao = static_cast<double>(out.alpha);
  const double ai = static_cast<double>(in.alpha);
  const double a = ao * kPlainK;
  // Input colour weight: with input alpha 255 and border alpha 128, w is about 0.502.
  const double w = (ai * a) * kPlainK;
  double v = a;
  if (kSpike) {
    const double oneMinusA = 1.0 - a;
    // Samples smaller than 0.3 in magnitude raise v and larger ones lower it, less so as a nears
    // 1. With a = 0.5, s = 0.1 adds 0.1 and s = 0.5 takes 0.1 away.
    v = plainWalk<false>(ctx, plainStart(ctx, x, y), 1.0, v, [oneMinusA](double acc, double s) {
      return acc + (0.3 - std::fabs(s)) * oneMinusA;
    });
  } else {
    v = plainWalk<false>(ctx, plainStart(ctx, x, y), 1.0, v, plainMidBand);
  }
  // Influence 0 keeps a and influence 1 takes the noisy v; a = 0.5, v = 0.6 and influence 0.5 give
  // 0.55 before bias and gain.
  const double curve = ((((v - a) * ctx.influence) + a) - ctx.bias) * ctx.gain;
  big = curve * ao;
  out.alpha = fraywick::clampToByte(big);
  // With input alpha 0 the weight w is 0, so the border pass colour stays.
  if (in.alpha != 0) {
    out.red = plainMix(in.red, w, out.red, 1.0 - w);
    out.green = plainMix(in.green, w, out.green, 1.0 - w);
    out.blue = plainMix(in.blue, w, out.blue, 1.0 - w);
  }
  return true;
}

inline fx::Err plainRoughen(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                            fx::Pixel8 *out) {
  double big = 0.0;
  // The result can be ignored: out is finished on both paths, and big matters only to the colour
  // variant.
  plainRoughenSteps<false>(plainContext(refcon), x, y, *in, *out, big);
  return fx::kErrNone;
}

inline fx::Err plainRoughenColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                                 fx::Pixel8 *out) {
  const fraywick::EdgeContext &ctx = plainContext(refcon);
  double big = 0.0;
  if (!plainRoughenSteps<false>(ctx, x, y, *in, *out, big)) return fx::kErrNone;
  // Up to big = 255 t is 0 and the pixel takes the pure edge colour; 382.5 gives about half, and
  // from about 510 the blended colour stays.
  double t = (big - 255.0) * kPlainK;
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  out->red = plainMix(ctx.edgeColor.red, 1.0 - t, out->red, t);
  out->green = plainMix(ctx.edgeColor.green, 1.0 - t, out->green, t);
  out->blue = plainMix(ctx.edgeColor.blue, 1.0 - t, out->blue, t);
  return fx::kErrNone;
}

inline fx::Err plainSpiky(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                          fx::Pixel8 *out) {
  double big = 0.0;
  plainRoughenSteps<true>(plainContext(refcon), x, y, *in, *out, big);
  return fx::kErrNone;
}

inline fx::Err plainCut(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                        fx::Pixel8 *out) {
  const fraywick::EdgeContext &ctx = plainContext(refcon);
  if (out->alpha == 0) return fx::kErrNone;
  // This test precedes the opaque one, so a transparent input wins even where the border alpha is
  // 255.
  if (in->alpha == 0) {
    *out = *in;
    return fx::kErrNone;
  }
  if (out->alpha == 255) return fx::kErrNone;
  const double a = static_cast<double>(out->alpha) * kPlainK;
  const double v = plainWalk<false>(ctx, plainStart(ctx, x, y), 1.0, a, plainMidBand);
  *out = *in;
  const double curve = ((((v - a) * ctx.influence) + a) - ctx.bias) * ctx.gain;
  // The curve scales the input's alpha, where Roughen scales the border alpha; a was read before
  // the copy replaced it.
  out->alpha = fraywick::clampToByte(curve * static_cast<double>(in->alpha));
  return fx::kErrNone;
}

// Rusty and Rusty Color up to the scaled excess e. Returns false when the
// pixel is settled (out then holds its final bytes).
inline bool plainRustySteps(const fraywick::EdgeContext &ctx, std::int32_t x, std::int32_t y,
                            const fx::Pixel8 &in, fx::Pixel8 &out, double &e) {
  if (out.alpha == 0) return false;
  if (out.alpha == 255) {
    out = in;
    return false;
  }
  if (in.alpha == 0) {
    out = in;
    return false;
  }
  const double a = static_cast<double>(out.alpha) * kPlainK;
  const PlainStart start = plainStart(ctx, x, y);
  // The seed is sampled at the unscaled start, before the walk's first -1.77 step; n = 0.6 seeds
  // the sum with 0.18.
  const double n = plainSampleBicubic(start.x, start.y, ctx.lattice.v);
  const double v =
      plainWalk<true>(ctx, start, 0.3, n * (n * 0.5), [](double acc, double s) { return acc + s; });
  // Copied before the tests below, so a pixel under the threshold leaves as the plain input.
  out = in;
  // Higher influence lowers the threshold: 0.5 needs v above 0.6, 1.0 only above 0.1.
  const double d = v - (1.1 - ctx.influence);
  if (d <= 0.0) return false;
  // The excess fades as border alpha rises: d = 0.2, a = 0.5 and gain 1 give e = 0.2.
  e = d * (((1.0 - a) * ctx.gain) * 2.0);
  if (e >= 1.0) {
    out.alpha = 0;
    return false;
  }
  return true;
}

inline fx::Err plainRusty(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                          fx::Pixel8 *out) {
  double e = 0.0;
  if (plainRustySteps(plainContext(refcon), x, y, *in, *out, e)) {
    out->alpha = fraywick::clampToByte((1.0 - e) * static_cast<double>(in->alpha));
  }
  return fx::kErrNone;
}

inline fx::Err plainRustyColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                               fx::Pixel8 *out) {
  const fraywick::EdgeContext &ctx = plainContext(refcon);
  double e = 0.0;
  if (!plainRustySteps(ctx, x, y, *in, *out, e)) return fx::kErrNone;
  const std::uint8_t b = fraywick::clampToByte((1.0 - e) * static_cast<double>(in->alpha));
  out->alpha = b;
  if (b == 0 || b == 255) return fx::kErrNone;
  // At b = 128 t is just under 1 and still blends; at 127 it passes 1, and the else branch keeps
  // the weight 1 - t from going negative.
  const double t = static_cast<double>(255 - static_cast<std::int32_t>(b)) * kPlainHalfK;
  if (t < 1.0) {
    out->red = plainMix(ctx.edgeColor.red, t, out->red, 1.0 - t);
    out->green = plainMix(ctx.edgeColor.green, t, out->green, 1.0 - t);
    out->blue = plainMix(ctx.edgeColor.blue, t, out->blue, 1.0 - t);
  } else {
    out->red = ctx.edgeColor.red;
    out->green = ctx.edgeColor.green;
    out->blue = ctx.edgeColor.blue;
  }
  return fx::kErrNone;
}

// Photocopy and Photocopy Color up to the shaped value m. Returns false when
// an exit settled the pixel.
inline bool plainPhotocopySteps(const fraywick::EdgeContext &ctx, std::int32_t x, std::int32_t y,
                                const fx::Pixel8 &in, fx::Pixel8 &out, double &m) {
  if (in.alpha == 0) {
    out = in;
    return false;
  }
  if (out.alpha == 0) return false;
  // Signed arithmetic, since the result can be negative: alphas 255 and 255 give 10, 255 and 128
  // give 264, 1 and 255 give -244.
  const std::int32_t bracket =
      static_cast<std::int32_t>(in.alpha) - 2 * static_cast<std::int32_t>(out.alpha) + 265;
  const double p = static_cast<double>(bracket) * kPlainK;
  // Only v is clamped; p stays raw for the blend after the walk. At exactly 0 or 1 plainMidBand
  // adds nothing, so noise moves only values in between.
  double v = p;
  if (p <= 0.0) v = 0.0;
  if (p >= 1.0) v = 1.0;
  v = plainWalk<false>(ctx, plainStart(ctx, x, y), 1.0, v, plainMidBand);
  m = (((v - p) * ctx.influence) + p) * ctx.gain;
  return true;
}

inline fx::Err plainPhotocopy(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                              fx::Pixel8 *out) {
  double m = 0.0;
  if (!plainPhotocopySteps(plainContext(refcon), x, y, *in, *out, m)) return fx::kErrNone;
  *out = *in;
  const std::uint8_t b = fraywick::clampToByte(m * static_cast<double>(in->alpha));
  // Capped so that a large gain cannot make the pixel more opaque than its input.
  out->alpha = b < in->alpha ? b : in->alpha;
  return fx::kErrNone;
}

inline fx::Err plainPhotocopyColor(void *refcon, std::int32_t x, std::int32_t y,
                                   const fx::Pixel8 *in, fx::Pixel8 *out) {
  const fraywick::EdgeContext &ctx = plainContext(refcon);
  double m = 0.0;
  if (!plainPhotocopySteps(ctx, x, y, *in, *out, m)) return fx::kErrNone;
  // The ends are settled first, so the mix below gets weights strictly between 0 and 1. All three
  // outcomes keep the input's alpha.
  if (m <= 0.0) {
    *out = ctx.edgeColor;
    out->alpha = in->alpha;
    return fx::kErrNone;
  }
  if (m >= 1.0) {
    *out = *in;
    return fx::kErrNone;
  }
  out->alpha = in->alpha;
  // Mixes from the input's colour, not from what the border pass left in out.
  out->red = plainMix(ctx.edgeColor.red, 1.0 - m, in->red, m);
  out->green = plainMix(ctx.edgeColor.green, 1.0 - m, in->green, m);
  out->blue = plainMix(ctx.edgeColor.blue, 1.0 - m, in->blue, m);
  return fx::kErrNone;
}

// By Edge Type 1..8; null outside.
inline fx::PixelRoutine plainRoutine(std::int32_t edgeType) {
  // The numbering must agree with typeName and walks in scene.h; Cut is 3 and Spiky 4, although
  // Spiky shares its steps with 1 and 2.
  switch (edgeType) {
    case 1:
      return plainRoughen;
    case 2:
      return plainRoughenColor;
    case 3:
      return plainCut;
    case 4:
      return plainSpiky;
    case 5:
      return plainRusty;
    case 6:
      return plainRustyColor;
    case 7:
      return plainPhotocopy;
    case 8:
      return plainPhotocopyColor;
    default:
      return nullptr;
  }
}

}  // namespace fwbench
