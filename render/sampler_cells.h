// Cell arithmetic of the sampled plane, shared by every sampler form.
#pragma once

#include <cstdint>

#include "render/numeric.h"

namespace fraywick {

// Cell index plus a small offset, wrapping instead of overflowing. Only the
// low 12 bits of a cell matter, and 2^32 is a multiple of 4096, so the wrap
// continues the plane's tiling seamlessly.
inline std::int32_t cellPlus(std::int32_t i, std::int32_t d) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(d));
}

// The entry index of cell (i, j) is columnKey(i) ^ rowKey(j): the row of the
// table, (i ^ (j >> 6)) & 63, and its column, (j ^ (i >> 6)) & 63, packed as
// row * 64 + col, split into a part from each axis.
inline std::uint32_t columnKey(std::uint32_t i) {
  return ((i & 63u) << 6) | ((i >> 6) & 63u);
}
inline std::uint32_t rowKey(std::uint32_t j) {
  return j & 4095u;
}

// Cell and fraction of one coordinate. Within the int32 range the cell is
// the floor and the fraction v - floor(v), in [0, 1). Outside it (and for
// NaN) there is no meaningful cell: the cell saturates like floorToInt
// (NaN -> 0) and the fraction is 0, so samples stay finite.
struct CellSplit {
  std::int32_t cell;
  double frac;
};

inline CellSplit splitCell(double v) {
  if (v >= kInt32Low && v < kInt32End) [[likely]] {
    const std::int32_t t = static_cast<std::int32_t>(v);
    // Branch-free floor: random signs would defeat a predictor.
    const std::int32_t c = t - static_cast<std::int32_t>(v < static_cast<double>(t));
    return CellSplit{c, v - static_cast<double>(c)};
  }
  return CellSplit{floorToInt(v), 0.0};
}

}  // namespace fraywick
