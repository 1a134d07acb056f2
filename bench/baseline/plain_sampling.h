// The lattice samplers written the straightforward way: a hashed lookup per
// cell, the floor of each coordinate, five blends, no vectors. Bench-only: it
// is what the module's samplers are timed against, and it must give the very
// same bits.
#pragma once

#include <cstdint>

#include "render/numeric.h"

namespace fwbench {

// Cell (i, j): row (i ^ (j >> 6)) & 63, column (j ^ (i >> 6)) & 63, with an
// arithmetic shift.
inline double plainLatticeAt(std::int32_t i, std::int32_t j, const double *lattice) {
  const std::int32_t row = (i ^ (j >> 6)) & 63;
  const std::int32_t col = (j ^ (i >> 6)) & 63;
  return lattice[row * 64 + col];
}

// i + d without signed overflow; only the low 12 bits of a cell matter.
inline std::int32_t plainCellPlus(std::int32_t i, std::int32_t d) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(d));
}

// Along x over four rows, then along y.
inline double plainSampleBicubic(double x, double y, const double *lattice) {
  const std::int32_t ix = fraywick::floorToInt(x);
  const std::int32_t iy = fraywick::floorToInt(y);
  const double fx = x - static_cast<double>(ix);
  const double fy = y - static_cast<double>(iy);
  const std::int32_t x0 = plainCellPlus(ix, -1);
  const std::int32_t x2 = plainCellPlus(ix, 1);
  const std::int32_t x3 = plainCellPlus(ix, 2);
  double rows[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::int32_t n = 0; n < 4; ++n) {
    const std::int32_t j = plainCellPlus(iy, n - 1);
    rows[n] =
        fraywick::bsplineBlend(plainLatticeAt(x0, j, lattice), plainLatticeAt(ix, j, lattice),
                               plainLatticeAt(x2, j, lattice), plainLatticeAt(x3, j, lattice), fx);
  }
  return fraywick::bsplineBlend(rows[0], rows[1], rows[2], rows[3], fy);
}

inline double plainSampleBilinear(double x, double y, const double *lattice) {
  const std::int32_t ix = fraywick::floorToInt(x);
  const std::int32_t iy = fraywick::floorToInt(y);
  const double fx = x - static_cast<double>(ix);
  const double fy = y - static_cast<double>(iy);
  const std::int32_t ix1 = plainCellPlus(ix, 1);
  const std::int32_t iy1 = plainCellPlus(iy, 1);
  const double upper =
      fx * plainLatticeAt(ix1, iy1, lattice) + (1.0 - fx) * plainLatticeAt(ix, iy1, lattice);
  const double lower =
      fx * plainLatticeAt(ix1, iy, lattice) + (1.0 - fx) * plainLatticeAt(ix, iy, lattice);
  return upper * fy + lower * (1.0 - fy);
}

}  // namespace fwbench
