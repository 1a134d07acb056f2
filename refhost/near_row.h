// The border pass's row step for rows where every pixel has a pixel of the
// other class within two columns: over a fine-grained layer (a layer of
// noise, say) nearly every row, where building the two row envelopes costs
// far more than looking at each pixel's few neighbours.
#pragma once

#include <cstdint>

namespace refhost {

// The columns either side of a pixel that the near-row step looks at, and the
// largest squared distance it gives exactly: a pixel three or more columns
// away is at least 9 away.
inline constexpr std::int32_t kNearColumns = 2;
inline constexpr std::int32_t kNearExact = 8;

// For every pixel of row y, the squared distance to the nearest pixel of the
// other class among columns x - 2 .. x + 2, with the row pass's ties (the
// smaller column, then through the column pass the smaller row): written to
// both toOutside[x] and toInside[x], and its column to nearestInsideX[x].
// Where that distance is at most kNearExact it is the exact one. Returns
// false, the arrays partly written, at the first pixel it leaves above
// kNearExact, unless `settledFromNine`: any distance of 9 or more gives the
// same result as the exact one. Also false, with nothing written, for a row
// that changes class less than once every 8 pixels on average: there few
// pixels have the other class that near, and the envelopes cost little.
//
// cls: the row's classes (0 or 1); nearestRowOfRow: the column pass's rows
// for row y, all written (a row with far-strip flags cannot use this), -1
// where a column has none. A vertical distance above 255 counts as 255,
// far past anything kept exactly. Runs with AVX2 only.
[[nodiscard]] bool nearRowAvx2(std::int32_t y, std::int32_t width, const std::uint8_t *cls,
                               const std::int16_t *nearestRowOfRow, bool settledFromNine,
                               double *toOutside, double *toInside, std::int32_t *nearestInsideX);

}  // namespace refhost
