// The walk-table entries of four coordinates at once, for processors with
// AVX2: the same IEEE operations as the one-by-one fill, in
// the same order, without fused multiply-add, so the entries are
// bit-identical. Also the lattice copies, moved 32 bytes at a time.
#pragma once

#include <cstdint>

#include "render/walk_tables.h"

namespace fraywick {

#if defined(__x86_64__)
// Entries k = 0 .. octaves - 1 of coordinates n0 .. n0 + 3 of one axis, each
// coordinate's at first[(n - n0) * per + k], for starts phase - n * freq:
// column keys when rows is false, row keys when true. Returns false, with
// the entries left unfinished, when a point leaves the int32 range (or is
// NaN): those cells saturate, and the one-by-one fill must form them.
bool fillCubicGroupAvx2(CubicAxis *first, std::int32_t per, std::int32_t n0, std::int32_t octaves,
                        double phase, double freq, bool rows);

// The bilinear form's entries of the same four coordinates: the cubic entry
// of each unscaled start at cubic[n - n0], and linear entry k at
// first[(n - n0) * per + k]. Returns false as above.
bool fillLinearGroupAvx2(CubicAxis *cubic, LinearAxis *first, std::int32_t per, std::int32_t n0,
                         std::int32_t octaves, double phase, double freq, bool rows);

// The lattice copy for x block `block` (0 .. 63) in the copies' layout, one
// aligned group of four columns at a time.
void fillCopyAvx2(const double *lattice, double *copy, std::uint32_t block);
#endif

}  // namespace fraywick
