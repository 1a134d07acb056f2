// The bicubic sampler with two-lane SSE2 arithmetic (baseline on x86-64).
// Every lane performs exactly the IEEE operations of the plain form, in the
// same order and without fused multiply-add, so results are bit-identical.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "render/lattice.h"
#include "render/sampler_cells.h"
#include "render/walk_tables.h"

namespace fraywick {

// Cells and fractions of both coordinates at once: lane 0 is x, lane 1 is
// y. Same results as splitCell. Within the int32 range the floor comes from
// adding 1.5 * 2^52, which leaves the integer nearest to v (under any
// rounding mode: floor or ceiling) in the low 32 bits and as a double after
// subtracting again; one compare turns it into the floor. Points without a
// cell take the plain path.
struct PairCells {
  __m128i cells;  // x cell in dword 0, y cell in dword 2
  __m128d frac;
};

inline PairCells pairCells(double x, double y) {
  const __m128d v = _mm_set_pd(y, x);
  const __m128d inRange =
      _mm_and_pd(_mm_cmpge_pd(v, _mm_set1_pd(kInt32Low)), _mm_cmplt_pd(v, _mm_set1_pd(kInt32End)));
  PairCells p{};
  if (_mm_movemask_pd(inRange) == 3) [[likely]] {
    const __m128d magic = _mm_set1_pd(6755399441055744.0);
    const __m128d big = _mm_add_pd(v, magic);
    const __m128d nearest = _mm_sub_pd(big, magic);
    const __m128d above = _mm_cmplt_pd(v, nearest);
    const __m128d cell = _mm_sub_pd(nearest, _mm_and_pd(above, _mm_set1_pd(1.0)));
    // The all-ones mask is -1 in the low dword of each lane.
    p.cells = _mm_add_epi32(_mm_castpd_si128(big), _mm_castpd_si128(above));
    p.frac = _mm_sub_pd(v, cell);
    return p;
  }
  const CellSplit sx = splitCell(x);
  const CellSplit sy = splitCell(y);
  p.cells = _mm_set_epi32(0, sy.cell, 0, sx.cell);
  p.frac = _mm_set_pd(sy.frac, sx.frac);
  return p;
}

// Blend weights of both axes at once, lane by lane as bsplineBlend forms them.
struct PairWeights {
  __m128d w0;
  __m128d w1;
  __m128d w2;
  __m128d w3;
};

inline PairWeights pairWeights(__m128d t) {
  const __m128d three = _mm_set1_pd(3.0);
  const __m128d t2 = _mm_mul_pd(t, t);
  const __m128d t3 = _mm_mul_pd(t2, t);
  const __m128d u = _mm_sub_pd(_mm_set1_pd(1.0), t);
  PairWeights w{};
  w.w0 = _mm_mul_pd(_mm_mul_pd(u, u), u);
  w.w1 = _mm_add_pd(_mm_sub_pd(_mm_mul_pd(t3, three), _mm_mul_pd(t2, _mm_set1_pd(6.0))),
                    _mm_set1_pd(4.0));
  w.w2 = _mm_add_pd(
      _mm_add_pd(_mm_sub_pd(_mm_mul_pd(t2, three), _mm_mul_pd(t3, three)), _mm_mul_pd(t, three)),
      _mm_set1_pd(1.0));
  w.w3 = t3;
  return w;
}

// Entries of one lattice column key at two row keys, as one vector.
inline __m128d entryPair(const double *v, std::uint32_t col, std::uint32_t rowA,
                         std::uint32_t rowB) {
  return _mm_loadh_pd(_mm_load_sd(v + (col ^ rowA)), v + (col ^ rowB));
}

// The x blends of two rows, one per lane, from the cells of the four
// columns at those rows: (((w1 b + w0 a) + w2 c) + w3 d) * 0.2.
inline __m128d rowPairBlend(__m128d a, __m128d b, __m128d c, __m128d d, __m128d x0, __m128d x1,
                            __m128d x2, __m128d x3) {
  const __m128d s =
      _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(x1, b), _mm_mul_pd(x0, a)), _mm_mul_pd(x2, c)),
                 _mm_mul_pd(x3, d));
  return _mm_mul_pd(s, _mm_set1_pd(0.2));
}

// The same for the cells of four column keys at two row keys.
inline __m128d rowPairBlend(const double *v, const std::uint32_t (&col)[4], std::uint32_t rowA,
                            std::uint32_t rowB, __m128d x0, __m128d x1, __m128d x2, __m128d x3) {
  // In the order the blend's adds take them (as arguments the compiler
  // loaded the last first).
  const __m128d a = entryPair(v, col[0], rowA, rowB);
  const __m128d b = entryPair(v, col[1], rowA, rowB);
  const __m128d c = entryPair(v, col[2], rowA, rowB);
  const __m128d d = entryPair(v, col[3], rowA, rowB);
  return rowPairBlend(a, b, c, d, x0, x1, x2, x3);
}

// The y blend of the four row blends with the y weights [wy0, wy1] and
// [wy2, wy3]: ((p1 + p0) + p2) + p3, times 0.2.
inline double columnBlendSse2(__m128d rowsLow, __m128d rowsHigh, __m128d wyLow, __m128d wyHigh) {
  const __m128d pLow = _mm_mul_pd(wyLow, rowsLow);
  const __m128d pHigh = _mm_mul_pd(wyHigh, rowsHigh);
  const double p0 = _mm_cvtsd_f64(pLow);
  const double p1 = _mm_cvtsd_f64(_mm_unpackhi_pd(pLow, pLow));
  const double p2 = _mm_cvtsd_f64(pHigh);
  const double p3 = _mm_cvtsd_f64(_mm_unpackhi_pd(pHigh, pHigh));
  return (((p1 + p0) + p2) + p3) * 0.2;
}

inline double sampleBicubicSse2(double x, double y, const Lattice &lattice) {
  const PairCells cells = pairCells(x, y);
  const PairWeights w = pairWeights(cells.frac);
  const std::uint32_t ix = static_cast<std::uint32_t>(_mm_cvtsi128_si32(cells.cells));
  const std::uint32_t iy =
      static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(cells.cells, 0xEE)));
  // x weights broadcast to both lanes.
  const __m128d x0 = _mm_unpacklo_pd(w.w0, w.w0);
  const __m128d x1 = _mm_unpacklo_pd(w.w1, w.w1);
  const __m128d x2 = _mm_unpacklo_pd(w.w2, w.w2);
  const __m128d x3 = _mm_unpacklo_pd(w.w3, w.w3);
  const std::uint32_t col[4] = {columnKey(ix - 1u), columnKey(ix), columnKey(ix + 1u),
                                columnKey(ix + 2u)};
  const __m128d rowsLow = rowPairBlend(lattice.v, col, rowKey(iy - 1u), rowKey(iy), x0, x1, x2, x3);
  const __m128d rowsHigh =
      rowPairBlend(lattice.v, col, rowKey(iy + 1u), rowKey(iy + 2u), x0, x1, x2, x3);
  return columnBlendSse2(rowsLow, rowsHigh, _mm_unpackhi_pd(w.w0, w.w1),
                         _mm_unpackhi_pd(w.w2, w.w3));
}

// sampleBicubicSse2 with the weights and keys of both coordinates taken
// from the walk tables.
inline double bicubicSse2FromAxes(const CubicAxis &ax, const CubicAxis &ay,
                                  const Lattice &lattice) {
  const __m128d x0 = _mm_set1_pd(ax.w[0]);
  const __m128d x1 = _mm_set1_pd(ax.w[1]);
  const __m128d x2 = _mm_set1_pd(ax.w[2]);
  const __m128d x3 = _mm_set1_pd(ax.w[3]);
  const __m128d rowsLow = rowPairBlend(lattice.v, ax.key, ay.key[0], ay.key[1], x0, x1, x2, x3);
  const __m128d rowsHigh = rowPairBlend(lattice.v, ax.key, ay.key[2], ay.key[3], x0, x1, x2, x3);
  return columnBlendSse2(rowsLow, rowsHigh, _mm_loadu_pd(ay.w), _mm_loadu_pd(ay.w + 2));
}

// bicubicSse2FromAxes where the y entry allows the lattice copies: each
// pair of rows of a column of cells is one load.
inline double bicubicSse2FromCopies(const CubicAxis &ax, const CubicAxis &ay,
                                    const double *copies) {
  const double *base = copies + ay.run[1];
  const std::uint32_t rowXor = ay.run[0];
  const double *a = base + (ax.run[0] ^ rowXor);
  const double *b = base + (ax.run[1] ^ rowXor);
  const double *c = base + (ax.run[2] ^ rowXor);
  const double *d = base + (ax.run[3] ^ rowXor);
  const __m128d x0 = _mm_set1_pd(ax.w[0]);
  const __m128d x1 = _mm_set1_pd(ax.w[1]);
  const __m128d x2 = _mm_set1_pd(ax.w[2]);
  const __m128d x3 = _mm_set1_pd(ax.w[3]);
  // Loaded in the order the blends take them, as in rowPairBlend.
  const auto rowPair = [&](int at) {
    const __m128d ka = _mm_loadu_pd(a + at);
    const __m128d kb = _mm_loadu_pd(b + at);
    const __m128d kc = _mm_loadu_pd(c + at);
    const __m128d kd = _mm_loadu_pd(d + at);
    return rowPairBlend(ka, kb, kc, kd, x0, x1, x2, x3);
  };
  const __m128d rowsLow = rowPair(0);
  const __m128d rowsHigh = rowPair(2);
  return columnBlendSse2(rowsLow, rowsHigh, _mm_loadu_pd(ay.w), _mm_loadu_pd(ay.w + 2));
}

// Bilinear sample: lane 0 carries the upper pair of cells (row iy + 1),
// lane 1 the lower (row iy), so both x blends run at once; the y blend
// upper * fy + lower * (1 - fy) then sums the two lanes; rowWeights is
// [fy, 1 - fy], fx and gx hold fx and 1 - fx in both lanes.
inline double bilinearBlendSse2(const double *v, std::uint32_t col0, std::uint32_t col1,
                                std::uint32_t row0, std::uint32_t row1, __m128d fx, __m128d gx,
                                __m128d rowWeights) {
  const __m128d right = _mm_loadh_pd(_mm_load_sd(v + (col1 ^ row1)), v + (col1 ^ row0));
  const __m128d left = _mm_loadh_pd(_mm_load_sd(v + (col0 ^ row1)), v + (col0 ^ row0));
  const __m128d rows = _mm_add_pd(_mm_mul_pd(fx, right), _mm_mul_pd(gx, left));
  const __m128d p = _mm_mul_pd(rows, rowWeights);  // [upper fy, lower (1 - fy)]
  return _mm_cvtsd_f64(_mm_add_sd(p, _mm_unpackhi_pd(p, p)));
}

inline double sampleBilinearSse2(double x, double y, const Lattice &lattice) {
  const PairCells cells = pairCells(x, y);
  const std::uint32_t ix = static_cast<std::uint32_t>(_mm_cvtsi128_si32(cells.cells));
  const std::uint32_t iy =
      static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(cells.cells, 0xEE)));
  const __m128d rest = _mm_sub_pd(_mm_set1_pd(1.0), cells.frac);  // [1 - fx, 1 - fy]
  return bilinearBlendSse2(lattice.v, columnKey(ix), columnKey(ix + 1u), rowKey(iy),
                           rowKey(iy + 1u), _mm_unpacklo_pd(cells.frac, cells.frac),
                           _mm_unpacklo_pd(rest, rest), _mm_unpackhi_pd(cells.frac, rest));
}

// sampleBilinearSse2 with both coordinates' fractions and keys taken from
// the walk tables.
inline double bilinearSse2FromAxes(const LinearAxis &ax, const LinearAxis &ay,
                                   const Lattice &lattice) {
  return bilinearBlendSse2(lattice.v, ax.key[0], ax.key[1], ay.key[0], ay.key[1],
                           _mm_set1_pd(ax.frac), _mm_set1_pd(ax.rest),
                           _mm_set_pd(ay.rest, ay.frac));
}

}  // namespace fraywick
