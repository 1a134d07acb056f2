// Small numeric helpers shared by the lattice, the samplers and the pixel
// routines. Every one keeps a fixed IEEE evaluation order so results are
// bit-identical on every build; none has undefined behaviour for any input.
#pragma once

#include <cstdint>
#include <limits>

namespace fraywick {

// Smallest and one past the largest double that converts to int32 directly.
inline constexpr double kInt32Low = -2147483648.0;
inline constexpr double kInt32End = 2147483648.0;

// Toward zero. Defined everywhere: NaN gives 0, values beyond the int32 range
// (infinities included) saturate at INT32_MIN / INT32_MAX.
inline std::int32_t truncToInt32(double v) {
  if (v >= kInt32End) return std::numeric_limits<std::int32_t>::max();
  if (v > -2147483649.0) return static_cast<std::int32_t>(v);
  if (v <= -2147483649.0) return std::numeric_limits<std::int32_t>::min();
  return 0;  // NaN
}

// Largest integer not above v. NaN gives 0; values below INT32_MIN or at or
// above 2^31 (infinities included) saturate at INT32_MIN / INT32_MAX.
inline std::int32_t floorToInt(double v) {
  if (v >= kInt32End) return std::numeric_limits<std::int32_t>::max();
  if (v >= kInt32Low) {
    const std::int32_t t = static_cast<std::int32_t>(v);
    // t > INT32_MIN whenever v < t, so the decrement cannot overflow.
    return v < static_cast<double>(t) ? t - 1 : t;
  }
  if (v < kInt32Low) return std::numeric_limits<std::int32_t>::min();
  return 0;  // NaN
}

// r = x - q * m with q = x / m truncated to int32 (saturating, NaN -> 0);
// a negative r is lifted by m. For m > 0 and |x / m| < 2^31 the result lies
// in [0, m).
inline double positiveModulo(double x, double m) {
  const std::int32_t q = truncToInt32(x / m);
  const double r = x - static_cast<double>(q) * m;
  return r < 0.0 ? r + m : r;
}

// One step of the 32-bit linear congruential generator (wraps modulo 2^32).
constexpr void lcgNext(std::uint32_t &state) {
  state = state * 1103515245u + 12345u;
}

// Steps the generator and maps bits 16..30 of the new state onto
// [-1, 1 - 1/16384] in steps of 1/16384.
inline double lcgSigned(std::uint32_t &state) {
  lcgNext(state);
  const std::uint32_t bits = (state >> 16) & 0x7FFFu;
  return static_cast<double>(bits) * (1.0 / 16384.0) - 1.0;
}

// The weights of a uniform cubic B-spline at t in [0, 1], for the four
// points in the order a, b, c, d; they sum to 6.
struct BlendWeights {
  double w0;
  double w1;
  double w2;
  double w3;
};

inline BlendWeights bsplineWeights(double t) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double u = 1.0 - t;
  return BlendWeights{(u * u) * u, (t3 * 3.0 - t2 * 6.0) + 4.0,
                      ((t2 * 3.0 - t3 * 3.0) + t * 3.0) + 1.0, t3};
}

// Uniform cubic B-spline through a, b, c, d at t, scaled by 0.2, so four
// equal values v blend to 1.2 v.
inline double bsplineBlend(double a, double b, double c, double d, double t) {
  const BlendWeights w = bsplineWeights(t);
  return (((w.w1 * b + w.w0 * a) + w.w2 * c) + w.w3 * d) * 0.2;
}

// Alpha store: 255 above 255.0, 0 below 0, else truncated toward zero.
// NaN gives 0; +inf 255, -inf 0.
inline std::uint8_t clampToByte(double v) {
  if (v > 255.0) return 255;
  if (v < 0.0) return 0;
  if (v >= 0.0) return static_cast<std::uint8_t>(v);
  return 0;  // NaN
}

// Colour store: truncated toward zero, saturating to 0..255. NaN gives 0.
inline std::uint8_t truncToByte(double v) {
  if (v >= 256.0) return 255;
  if (v > -1.0) return static_cast<std::uint8_t>(v);
  return 0;  // below -1, or NaN
}

}  // namespace fraywick
