// Rusty Color's part tints, one row per rusted alpha. Its tint toward the
// Edge Color, t = (255 - b) * kHalfByteScale, depends only on the alpha b,
// so the products of the mix that do not involve the input pixel are formed
// once per render: each channel c becomes row[c] + input.c * row[0], the
// very operations of mixByte(edge.c, t, input.c, 1 - t) with the same
// operands.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace fraywick {

// Bytes to 0..1 over 127 steps; just under 1/127, so 127 steps stay below 1.0.
inline constexpr double kHalfByteScale = 0.007874015748;

// The alphas whose tint is partial (0 < t < 1): 128 .. 254.
inline constexpr std::int32_t kFirstPartTint = 128;
inline constexpr std::int32_t kPartTints = 127;

// The tint t of a rusted alpha b, the one formula both the rows and the
// mix they stand in for use.
inline double partTintOf(std::int32_t b) {
  return static_cast<double>(255 - b) * kHalfByteScale;
}

// In the pixel's byte order: lane 0 (alpha's place) the input's weight
// 1 - t, lanes 1 to 3 the Edge Color's red, green and blue times t.
struct TintRow {
  double lane[4];
};

// rows[b - kFirstPartTint] for every partial b.
void fillTintRows(const fx::Pixel8 &edgeColor, TintRow *rows);

}  // namespace fraywick
