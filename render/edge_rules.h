// Pieces the pixel routines share: the byte scale, the ways an octave's
// scaled sample s is folded into the accumulator v, the sharpness curve and
// the colour mix. Each keeps the evaluation order the results depend on.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "host/types.h"
#include "render/edge_context.h"
#include "render/numeric.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fraywick {

// Scales a byte to 0..1. Deliberately not 1/255: 255 times this falls just
// under 1.0, and truncated results depend on it.
inline constexpr double kByteScale = 0.003921568;

// Moves partly covered values most: v + s * ((1 - |v|) * |v|).
struct MidBandRule {
  double operator()(double v, double s) const {
    const double m = std::fabs(v);
    return v + s * ((1.0 - m) * m);
  }
};

// Pushes v up where |s| is below 0.3 and down where it is above.
struct SpikeRule {
  double oneMinusA;  // 1 - a, formed once before the walk
  double operator()(double v, double s) const { return v + (0.3 - std::fabs(s)) * oneMinusA; }
};

struct SumRule {
  double operator()(double v, double s) const { return v + s; }
};

// ((((v - a) * influence) + a) - bias) * gain.
inline double sharpnessCurve(const EdgeContext &ctx, double v, double a) {
  return ((((v - a) * ctx.influence) + a) - ctx.bias) * ctx.gain;
}

#if defined(__SSE2__)
// v in a vector's low lane, the high lane left unspecified, for the scalar
// operations below, which never read it. _mm_set_sd would clear the high
// lane with an instruction on the pixel's chain; GCC's _mm_undefined_pd is
// zeros, so under GCC the register is simply relabelled.
inline __m128d lowLane(double v) {
#if defined(__GNUC__) && !defined(__clang__)
  __m128d r;
  asm("" : "=x"(r) : "0"(v));
  return r;
#else
  __m128d r = _mm_undefined_pd();
  r[0] = v;
  return r;
#endif
}

// v clamped to [0, cap] in the low lane, cap a whole number within 0..255.
// minsd keeps its second operand when unordered, maxsd too: a NaN passes
// the first step and becomes 0 in the second.
inline __m128d clampedLane(double v, __m128d cap) {
  const __m128d t = _mm_min_sd(cap, lowLane(v));  // cap < v ? cap : v
  return _mm_max_sd(t, _mm_setzero_pd());         // t > 0 ? t : 0
}

// The byte of v capped at `cap` (in a vector's low lane).
inline std::uint8_t storeCappedByte(double v, __m128d cap) {
  const std::int32_t r = _mm_cvttsd_si32(clampedLane(v, cap));
  // The lane lies in [0, 255], so r does. Said to the compiler, the byte
  // widens back to 32 bits with no instruction.
  if (static_cast<std::uint32_t>(r) > 255u) __builtin_unreachable();
  return static_cast<std::uint8_t>(r);
}
#endif

// clampToByte and truncToByte give the same byte for every double: 255 at
// or above 255, 0 below 0 and for NaN, else truncated. This is that store
// without branches, whose direction the noise would make unpredictable.
inline std::uint8_t storeByte(double v) {
#if defined(__SSE2__)
  return storeCappedByte(v, _mm_set_sd(255.0));
#else
  return clampToByte(v);
#endif
}

// std::min(cap, storeByte(v)) with one compare: capping v at the whole
// number cap before the truncation gives the same byte, NaN included.
inline std::uint8_t storeByteAtMost(double v, std::uint8_t cap) {
#if defined(__SSE2__)
  return storeCappedByte(v, lowLane(static_cast<double>(cap)));
#else
  const std::uint8_t b = clampToByte(v);
  return b < cap ? b : cap;
#endif
}

// p * wp + q * wq truncated toward zero (NaN gives 0).
inline std::uint8_t mixByte(std::uint8_t p, double wp, std::uint8_t q, double wq) {
  return storeByte(static_cast<double>(p) * wp + static_cast<double>(q) * wq);
}

// Pixel p with alpha a. Formed on the pixel's 32 bits where the byte order
// allows: a pixel taken apart field by field is put together again with a
// shift and an or per byte.
inline fx::Pixel8 withAlpha(fx::Pixel8 p, std::uint8_t a) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::bit_cast<fx::Pixel8>((std::bit_cast<std::uint32_t>(p) & 0xFFFFFF00u) | a);
  } else {
    p.alpha = a;
    return p;
  }
}

// withAlpha(p, storeByte(v)), put together in a vector register where
// there is one: the truncation to a 32-bit lane is the byte with zeros
// above it, or-ed over p's colour, so the store takes the pixel from there
// and the byte never moves to a general register and back. Where p's
// colour comes from a vector mix too (Roughen, Spiky), this is shorter.
inline fx::Pixel8 withStoredAlpha(fx::Pixel8 p, double v) {
#if defined(__SSE2__)
  const __m128i alpha = _mm_cvttpd_epi32(clampedLane(v, _mm_set_sd(255.0)));
  const __m128i colour =
      _mm_cvtsi32_si128(static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(p) & 0xFFFFFF00u));
  return std::bit_cast<fx::Pixel8>(_mm_cvtsi128_si32(_mm_or_si128(colour, alpha)));
#else
  return withAlpha(p, storeByte(v));
#endif
}

// Pixel `yes` where `mask` is all ones, else `no` (mask 0), by masks rather
// than a branch, for choices that follow the noise from pixel to pixel.
inline fx::Pixel8 pickByMask(std::uint32_t mask, fx::Pixel8 yes, fx::Pixel8 no) {
  const std::uint32_t n = std::bit_cast<std::uint32_t>(no);
  return std::bit_cast<fx::Pixel8>(n ^ ((std::bit_cast<std::uint32_t>(yes) ^ n) & mask));
}

// All ones where `pick` holds, else 0.
inline std::uint32_t maskOf(bool pick) {
  return 0u - static_cast<std::uint32_t>(pick);
}

// All ones where v <= 0 fails (v above 0, or NaN), else 0. From a vector
// compare where there is one, which the compiler keeps as a value instead
// of splitting a test that combines it into branches.
inline std::uint32_t notAtMostZeroMask(double v) {
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(
      _mm_cvtsi128_si32(_mm_castpd_si128(_mm_cmpnle_sd(lowLane(v), _mm_setzero_pd()))));
#else
  return 0u - static_cast<std::uint32_t>(!(v <= 0.0));
#endif
}

// Pixel q with its colour channels c replaced by mixByte(p.c, wp, q.c, wq).
inline fx::Pixel8 mixColor(const fx::Pixel8 &p, double wp, const fx::Pixel8 &q, double wq) {
  fx::Pixel8 r{};
  r.alpha = q.alpha;
  r.red = mixByte(p.red, wp, q.red, wq);
  r.green = mixByte(p.green, wp, q.green, wq);
  r.blue = mixByte(p.blue, wp, q.blue, wq);
  return r;
}

inline const EdgeContext &contextOf(const void *refcon) {
  return *static_cast<const EdgeContext *>(refcon);
}

}  // namespace fraywick
