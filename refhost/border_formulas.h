// The border pass's per-pixel formulas. The scalar forms are the definition;
// the row forms may take four pixels at a time with AVX2, doing the same
// correctly rounded operations, so their bytes are the same.
#pragma once

#include <cstdint>
#include <limits>

namespace refhost {

// Half-up rounding of a value already clamped to 0..255.
std::uint8_t roundToByte(double v);

// Mode 'o': the feathered alpha of a pixel at squared distance d2 from the
// nearest pixel of the other side.
std::uint8_t featherPixel(bool inside, double d2, double radius);

// Mode 'a': an inside pixel's faded alpha.
std::uint8_t fadePixel(std::uint8_t alpha, double d2, double radius);

// Saturation: from this whole squared distance on, featherPixel gives 255
// inside and 0 outside (mode 'o'), or fadePixel keeps every alpha (mode 'a').
// Every step of both formulas is a correctly rounded monotone operation, so
// once saturated they stay so at any larger distance. kNeverSaturates when
// the radius is not a finite positive value of at most 2^20.
inline constexpr std::int64_t kNeverSaturates = std::numeric_limits<std::int64_t>::max();
std::int64_t featherSaturation(double radius);
std::int64_t fadeSaturation(double radius);

// featherPixel over a row: cls[x] != 0 marks inside pixels, which read
// toOutside[x]; outside pixels read toInside[x].
void featherRow(bool avx2, std::int32_t width, double radius, const std::uint8_t *cls,
                const double *toOutside, const double *toInside, std::uint8_t *out);

// fadePixel over a row for inside pixels; outside pixels keep their alpha.
// keptFrom: a squared distance from which fadePixel keeps every alpha
// (fadeSaturation, or +infinity); the AVX2 form then takes no square roots
// for four pixels that are all that far.
void fadeRow(bool avx2, std::int32_t width, double radius, const std::uint8_t *cls,
             const std::uint8_t *alpha, const double *toOutside, std::uint8_t *out,
             double keptFrom);

}  // namespace refhost
