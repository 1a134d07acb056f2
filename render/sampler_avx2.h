// The bicubic sampler and the bicubic octave walk for processors with AVX2,
// compiled for it function by function and chosen at run time, so the module
// still runs on any x86-64 processor. Each lane performs exactly the IEEE
// operations of the plain form in the same order; there is no fused
// multiply-add, so every result is bit-identical to the other paths.
#pragma once

#if defined(__x86_64__)

#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "render/lattice.h"
#include "render/sampler_cells.h"
#include "render/sampler_sse2.h"
#include "render/walk_tables.h"

#define FRAYWICK_AVX2 __attribute__((target("avx2")))

namespace fraywick {

// Four table entries of one column key, one per row key, as lanes 0..3.
FRAYWICK_AVX2 inline __m256d entryColumn(const double *v, std::uint32_t col, std::uint32_t r0,
                                         std::uint32_t r1, std::uint32_t r2, std::uint32_t r3) {
  const __m128d low = _mm_loadh_pd(_mm_load_sd(v + (col ^ r0)), v + (col ^ r1));
  const __m128d high = _mm_loadh_pd(_mm_load_sd(v + (col ^ r2)), v + (col ^ r3));
  return _mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1);
}

// The same four entries with the upper two by broadcast loads and blends,
// which run on any floating-point pipe rather than only the shuffle pipes.
// In the out-of-line sampler this beat both the merges and all four entries
// blended; the inlined walks keep the merges, which measured faster there.
FRAYWICK_AVX2 inline __m256d entryColumnUpperBlended(const double *v, std::uint32_t col,
                                                     std::uint32_t r0, std::uint32_t r1,
                                                     std::uint32_t r2, std::uint32_t r3) {
  const __m128d low = entryPair(v, col, r0, r1);
  const __m256d e2 = _mm256_broadcast_sd(v + (col ^ r2));
  const __m256d e3 = _mm256_broadcast_sd(v + (col ^ r3));
  return _mm256_blend_pd(_mm256_castpd128_pd256(low), _mm256_blend_pd(e2, e3, 0x8), 0xC);
}

enum class ColumnLoads { Merges, UpperBlends };

template <ColumnLoads kLoads>
FRAYWICK_AVX2 inline __m256d loadEntryColumn(const double *v, std::uint32_t col, std::uint32_t r0,
                                             std::uint32_t r1, std::uint32_t r2, std::uint32_t r3) {
  if constexpr (kLoads == ColumnLoads::UpperBlends) {
    return entryColumnUpperBlended(v, col, r0, r1, r2, r3);
  } else {
    return entryColumn(v, col, r0, r1, r2, r3);
  }
}

// The blend of the 16 cells, given as four columns of four (a: cells
// ix - 1 at rows iy - 1 .. iy + 2, one row per lane, then b, c, d): the
// four row blends at once with the x weights broadcast, then the y weights
// [wy0, wy1, wy2, wy3] against the rows, summed in order.
FRAYWICK_AVX2 inline double blendCellsAvx2(__m256d a, __m256d b, __m256d c, __m256d d, __m256d wx0,
                                           __m256d wx1, __m256d wx2, __m256d wx3, __m256d wy) {
  const __m256d s =
      _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(wx1, b), _mm256_mul_pd(wx0, a)),
                                  _mm256_mul_pd(wx2, c)),
                    _mm256_mul_pd(wx3, d));
  const __m256d rows = _mm256_mul_pd(s, _mm256_set1_pd(0.2));
  const __m256d p = _mm256_mul_pd(wy, rows);
  // The sum in lane 0 of scalar adds, so no lane is moved out and back:
  // lane 0 of add_sd(x, y) is x0 + y0, here ((p1 + p0) + p2) + p3. The
  // high half is taken after the first add: taken before it, the compiler
  // copied the low half to another register first.
  const __m128d pLow = _mm256_castpd256_pd128(p);
  const __m128d s01 = _mm_add_sd(_mm_unpackhi_pd(pLow, pLow), pLow);
  const __m128d pHigh = _mm256_extractf128_pd(p, 1);
  const __m128d s012 = _mm_add_sd(s01, pHigh);
  const __m128d s0123 = _mm_add_sd(s012, _mm_unpackhi_pd(pHigh, pHigh));
  return _mm_cvtsd_f64(s0123) * 0.2;
}

// The sample from the cells and fractions of both coordinates. The column
// keys are formed where each column is loaded: forming all eight keys first
// made the compiler save registers on every call.
template <ColumnLoads kLoads = ColumnLoads::Merges>
FRAYWICK_AVX2 inline double bicubicAvx2FromCells(std::uint32_t ix, std::uint32_t iy, __m128d frac,
                                                 const Lattice &lattice) {
  const PairWeights w = pairWeights(frac);
  const std::uint32_t r0 = rowKey(iy - 1u);
  const std::uint32_t r1 = rowKey(iy);
  const std::uint32_t r2 = rowKey(iy + 1u);
  const std::uint32_t r3 = rowKey(iy + 2u);
  const __m256d a = loadEntryColumn<kLoads>(lattice.v, columnKey(ix - 1u), r0, r1, r2, r3);
  const __m256d b = loadEntryColumn<kLoads>(lattice.v, columnKey(ix), r0, r1, r2, r3);
  const __m256d c = loadEntryColumn<kLoads>(lattice.v, columnKey(ix + 1u), r0, r1, r2, r3);
  const __m256d d = loadEntryColumn<kLoads>(lattice.v, columnKey(ix + 2u), r0, r1, r2, r3);
  const __m256d wy = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_unpackhi_pd(w.w0, w.w1)),
                                          _mm_unpackhi_pd(w.w2, w.w3), 1);
  return blendCellsAvx2(a, b, c, d, _mm256_broadcastsd_pd(w.w0), _mm256_broadcastsd_pd(w.w1),
                        _mm256_broadcastsd_pd(w.w2), _mm256_broadcastsd_pd(w.w3), wy);
}

// The blend with both coordinates' walk-table weights.
FRAYWICK_AVX2 inline double blendCellsAvx2(__m256d a, __m256d b, __m256d c, __m256d d,
                                           const CubicAxis &ax, const CubicAxis &ay) {
  return blendCellsAvx2(a, b, c, d, _mm256_broadcast_sd(&ax.w[0]), _mm256_broadcast_sd(&ax.w[1]),
                        _mm256_broadcast_sd(&ax.w[2]), _mm256_broadcast_sd(&ax.w[3]),
                        _mm256_loadu_pd(ay.w));
}

// The sample from both coordinates' walk-table entries.
FRAYWICK_AVX2 inline double bicubicAvx2FromAxes(const CubicAxis &ax, const CubicAxis &ay,
                                                const Lattice &lattice) {
  const std::uint32_t r0 = ay.key[0];
  const std::uint32_t r1 = ay.key[1];
  const std::uint32_t r2 = ay.key[2];
  const std::uint32_t r3 = ay.key[3];
  // The columns in the order the blend's adds take them. Passed straight
  // as arguments, the compiler loaded the last column first, so the first
  // add waited for the octave's last loads.
  const __m256d a = entryColumn(lattice.v, ax.key[0], r0, r1, r2, r3);
  const __m256d b = entryColumn(lattice.v, ax.key[1], r0, r1, r2, r3);
  const __m256d c = entryColumn(lattice.v, ax.key[2], r0, r1, r2, r3);
  const __m256d d = entryColumn(lattice.v, ax.key[3], r0, r1, r2, r3);
  return blendCellsAvx2(a, b, c, d, ax, ay);
}

// The sample from both coordinates' entries where the y entry allows the
// lattice copies: each column of four cells is one load.
FRAYWICK_AVX2 inline double bicubicAvx2FromCopies(const CubicAxis &ax, const CubicAxis &ay,
                                                  const double *copies) {
  const double *base = copies + ay.run[1];
  const std::uint32_t rowXor = ay.run[0];
  // In the blend's order, as in bicubicAvx2FromAxes.
  const __m256d a = _mm256_loadu_pd(base + (ax.run[0] ^ rowXor));
  const __m256d b = _mm256_loadu_pd(base + (ax.run[1] ^ rowXor));
  const __m256d c = _mm256_loadu_pd(base + (ax.run[2] ^ rowXor));
  const __m256d d = _mm256_loadu_pd(base + (ax.run[3] ^ rowXor));
  return blendCellsAvx2(a, b, c, d, ax, ay);
}

// The x and y cells of a conversion's two low dwords, by one move to an
// integer register rather than a move and an extract.
struct CellPair {
  std::uint32_t x;
  std::uint32_t y;
};
FRAYWICK_AVX2 inline CellPair cellPairOf(__m128i cells) {
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(cells));
  return CellPair{static_cast<std::uint32_t>(both), static_cast<std::uint32_t>(both >> 32)};
}

// The sample at v = [x, y] when both lie within the int32 range.
FRAYWICK_AVX2 inline double bicubicAvx2InRange(__m128d v, const Lattice &lattice) {
  const __m128d cell = _mm_floor_pd(v);
  const CellPair c = cellPairOf(_mm_cvttpd_epi32(cell));
  return bicubicAvx2FromCells(c.x, c.y, _mm_sub_pd(v, cell), lattice);
}

// The sample at v = [x, y].
template <ColumnLoads kLoads = ColumnLoads::Merges>
FRAYWICK_AVX2 inline double sampleBicubicAvx2(__m128d v, const Lattice &lattice) {
  // The conversion itself tells a point outside the int32 range (or NaN):
  // it yields INT32_MIN there. So does a cell of exactly -2^31, which the
  // plain path below gives the same sample.
  const __m128d cell = _mm_floor_pd(v);
  const CellPair c = cellPairOf(_mm_cvttpd_epi32(cell));
  if (c.x != 0x80000000u && c.y != 0x80000000u) [[likely]]
    return bicubicAvx2FromCells<kLoads>(c.x, c.y, _mm_sub_pd(v, cell), lattice);
  const CellSplit sx = splitCell(_mm_cvtsd_f64(v));
  const CellSplit sy = splitCell(_mm_cvtsd_f64(_mm_unpackhi_pd(v, v)));
  return bicubicAvx2FromCells<kLoads>(static_cast<std::uint32_t>(sx.cell),
                                      static_cast<std::uint32_t>(sy.cell),
                                      _mm_set_pd(sy.frac, sx.frac), lattice);
}

FRAYWICK_AVX2 inline double sampleBicubicAvx2(double x, double y, const Lattice &lattice) {
  return sampleBicubicAvx2(_mm_set_pd(y, x), lattice);
}

// sampleBilinearSse2 at v = [x, y] when both lie within the int32 range:
// the same cells, fractions and blend, with the floor from roundpd.
FRAYWICK_AVX2 inline double bilinearAvx2InRange(__m128d v, const Lattice &lattice) {
  const __m128d cell = _mm_floor_pd(v);
  const __m128d frac = _mm_sub_pd(v, cell);
  const CellPair c = cellPairOf(_mm_cvttpd_epi32(cell));
  const __m128d rest = _mm_sub_pd(_mm_set1_pd(1.0), frac);  // [1 - fx, 1 - fy]
  return bilinearBlendSse2(lattice.v, columnKey(c.x), columnKey(c.x + 1u), rowKey(c.y),
                           rowKey(c.y + 1u), _mm_unpacklo_pd(frac, frac),
                           _mm_unpacklo_pd(rest, rest), _mm_unpackhi_pd(frac, rest));
}

// Not inlined into default-target code, so the single-call path goes
// through this out-of-line copy. The point travels as one vector [x, y]: a
// caller whose coordinates lie side by side loads them into one register,
// instead of splitting them for the call and merging them again inside.
FRAYWICK_AVX2 double sampleBicubicAvx2Call(__m128d v, const Lattice &lattice);
FRAYWICK_AVX2 double bicubicAvx2AxesCall(const CubicAxis &ax, const CubicAxis &ay,
                                         const Lattice &lattice);
FRAYWICK_AVX2 double bicubicAvx2CopiesCall(const CubicAxis &ax, const CubicAxis &ay,
                                           const double *copies);

// The octave walk of octave_walk.h with the AVX2 sampler inlined; the rule
// is inlined too and keeps its own operations.
template <class Rule>
FRAYWICK_AVX2 inline double octaveWalkBicubicAvx2(double px, double py, std::int32_t octaves,
                                                  const Lattice &lattice, double amp, double v,
                                                  Rule rule) {
  // Each octave scales the point by less than 2, so a start within
  // 2^(31 - octaves) keeps every octave's point inside the int32 range and
  // the per-octave range test can go. Both coordinates scale in one vector.
  if (octaves > 0 && octaves < 31) {
    const double reach =
        std::bit_cast<double>(static_cast<std::uint64_t>(1023 + 31 - octaves) << 52);
    if (std::fabs(px) < reach && std::fabs(py) < reach) {
      __m128d p = _mm_set_pd(py, px);
      const __m128d factor = _mm_set1_pd(-1.77);
      for (std::int32_t i = 0; i < octaves; ++i) {
        p = _mm_mul_pd(p, factor);
        const double s = bicubicAvx2InRange(p, lattice) * amp;
        amp = amp * 0.77;
        v = rule(v, s);
      }
      return v;
    }
  }
  for (std::int32_t i = 0; i < octaves; ++i) {
    px = px * -1.77;
    py = py * -1.77;
    const double s = sampleBicubicAvx2(px, py, lattice) * amp;
    amp = amp * 0.77;
    v = rule(v, s);
  }
  return v;
}

}  // namespace fraywick

#endif
