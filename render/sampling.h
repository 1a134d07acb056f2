// Reading the 64 x 64 lattice at real points of an unbounded plane.
#pragma once

#include <cstdint>

#include "render/lattice.h"
#include "render/numeric.h"
#include "render/sampler_cells.h"
#include "render/walk_tables.h"
#if defined(__SSE2__)
#include "render/sampler_sse2.h"
#endif
#if defined(__x86_64__)
#include "render/sampler_avx2.h"
#endif

namespace fraywick {

// Cell (i, j) of the plane. The row comes from i, the column from j; each
// 64-cell block permutes rows and columns by XOR with the other axis's block
// number, so the plane repeats only every 4096 cells. Only the low 12 bits of
// i and j matter, which is why cell arithmetic may wrap modulo 2^32.
inline double latticeAt(std::int32_t i, std::int32_t j, const Lattice &lattice) {
  const std::uint32_t ui = static_cast<std::uint32_t>(i);
  const std::uint32_t uj = static_cast<std::uint32_t>(j);
  const std::uint32_t row = (ui ^ (uj >> 6)) & 63u;
  const std::uint32_t col = (uj ^ (ui >> 6)) & 63u;
  return lattice.v[row * 64u + col];
}

// Bicubic B-spline of the 16 cells around (x, y), along x first, then y.
// Carries the blend factor 0.2 twice: the result is 1.44 times the
// normalised spline. The plain form; the fast path must match it bit for bit.
inline double sampleBicubicReference(double x, double y, const Lattice &lattice) {
  const CellSplit sx = splitCell(x);
  const CellSplit sy = splitCell(y);
  const std::int32_t ix = sx.cell;
  double r[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::int32_t n = 0; n < 4; ++n) {
    const std::int32_t j = cellPlus(sy.cell, n - 1);
    r[n] = bsplineBlend(latticeAt(cellPlus(ix, -1), j, lattice), latticeAt(ix, j, lattice),
                        latticeAt(cellPlus(ix, 1), j, lattice),
                        latticeAt(cellPlus(ix, 2), j, lattice), sx.frac);
  }
  return bsplineBlend(r[0], r[1], r[2], r[3], sy.frac);
}

// The sampler the pixel routines use: bit-identical to the plain form.
inline double sampleBicubic(double x, double y, const Lattice &lattice) {
#if defined(__x86_64__)
  if (lattice.avx2Ready) return sampleBicubicAvx2Call(_mm_set_pd(y, x), lattice);
#endif
#if defined(__SSE2__)
  return sampleBicubicSse2(x, y, lattice);
#else
  return sampleBicubicReference(x, y, lattice);
#endif
}

// Bilinear blend of the four cells around (x, y); no 0.2 factor. The plain
// form; the fast path must match it bit for bit.
inline double sampleBilinearReference(double x, double y, const Lattice &lattice) {
  const CellSplit sx = splitCell(x);
  const CellSplit sy = splitCell(y);
  const std::int32_t ix = sx.cell;
  const std::int32_t iy = sy.cell;
  const std::int32_t ix1 = cellPlus(ix, 1);
  const std::int32_t iy1 = cellPlus(iy, 1);
  const double fx = sx.frac;
  const double fy = sy.frac;
  const double upper = fx * latticeAt(ix1, iy1, lattice) + (1.0 - fx) * latticeAt(ix, iy1, lattice);
  const double lower = fx * latticeAt(ix1, iy, lattice) + (1.0 - fx) * latticeAt(ix, iy, lattice);
  return upper * fy + lower * (1.0 - fy);
}

inline double sampleBilinear(double x, double y, const Lattice &lattice) {
#if defined(__SSE2__)
  return sampleBilinearSse2(x, y, lattice);
#else
  return sampleBilinearReference(x, y, lattice);
#endif
}

// The bicubic blend of the 16 cells cell(m, n), x cell m and y cell n
// (each 0..3), with both coordinates' walk-table weights: along x first,
// then along y, as bsplineBlend orders it.
template <class Cell>
inline double blendCellsReference(const CubicAxis &ax, const CubicAxis &ay, Cell cell) {
  double r[4] = {0.0, 0.0, 0.0, 0.0};
  for (int n = 0; n < 4; ++n) {
    r[n] = (((ax.w[1] * cell(1, n) + ax.w[0] * cell(0, n)) + ax.w[2] * cell(2, n)) +
            ax.w[3] * cell(3, n)) *
           0.2;
  }
  return (((ay.w[1] * r[1] + ay.w[0] * r[0]) + ay.w[2] * r[2]) + ay.w[3] * r[3]) * 0.2;
}

// The samplers from the walk-table entries of both coordinates, in plain
// arithmetic: the blends of the plain forms after their weights, cells and
// keys. Processors without SSE2 run these.
inline double bicubicFromAxesReference(const CubicAxis &ax, const CubicAxis &ay,
                                       const Lattice &lattice) {
  return blendCellsReference(ax, ay,
                             [&](int m, int n) { return lattice.v[ax.key[m] ^ ay.key[n]]; });
}

inline double bicubicFromCopiesReference(const CubicAxis &ax, const CubicAxis &ay,
                                         const double *copies) {
  const double *base = copies + ay.run[1];
  return blendCellsReference(ax, ay, [&](int m, int n) {
    return base[(ax.run[m] ^ ay.run[0]) + static_cast<unsigned>(n)];
  });
}

inline double bilinearFromAxesReference(const LinearAxis &ax, const LinearAxis &ay,
                                        const Lattice &lattice) {
  const double *v = lattice.v;
  const double upper = ax.frac * v[ax.key[1] ^ ay.key[1]] + ax.rest * v[ax.key[0] ^ ay.key[1]];
  const double lower = ax.frac * v[ax.key[1] ^ ay.key[0]] + ax.rest * v[ax.key[0] ^ ay.key[0]];
  return upper * ay.frac + lower * ay.rest;
}

struct BicubicSampler {
  double operator()(double x, double y, const Lattice &l) const { return sampleBicubic(x, y, l); }
};

struct BilinearSampler {
  double operator()(double x, double y, const Lattice &l) const { return sampleBilinear(x, y, l); }
};

}  // namespace fraywick
