// Per-render tables of the octave walk, one run of entries per pixel column
// and one per pixel row. A walk point's x coordinate at any octave depends on
// the pixel's column alone and its y coordinate on the row alone, so the
// cells, fractions and blend weights a sample needs can be formed once per
// column and row instead of once per pixel. They are the very values the walk
// would form itself, so a sample from the tables has the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fraywick {

// One coordinate's share of a bicubic sample: the blend weights of its
// fraction, the keys of cells c - 1 .. c + 2 (columnKey for x, rowKey for y)
// and, in the octaves that read the lattice copies (below), where its cells
// lie in them. Along x, run[m] is the start of cell c - 1 + m's row of the
// copies; along y, run[0] is what that row index is XORed with, run[1] the
// column of cell c - 1 in the row and run[2] is 1 when the sample may read
// the copies (its four y cells lie in one 64-cell block), else 0.
struct CubicAxis {
  double w[4];
  std::uint32_t key[4];
  std::uint32_t run[4];
};

// One coordinate's share of a bilinear sample: the fraction f, 1 - f and the
// keys of cells c and c + 1.
struct LinearAxis {
  double frac;
  double rest;
  std::uint32_t key[2];
};

// The entries of coordinate p of a sample point: rows false for x (column
// keys), true for y (row keys).
CubicAxis cubicAxisAt(double p, bool rows);
LinearAxis linearAxisAt(double p, bool rows);

// Bicubic: every octave samples bicubically. Bilinear (the Rusty types): one
// bicubic sample at the unscaled start point, then bilinear octaves.
enum class WalkForm : std::uint8_t { Bicubic, Bilinear };

// The lattice copies: a sample's 16 cells are four runs of four along y,
// one run per x cell, and in the lattice they lie scattered, one XOR apart
// each. In the copy for x block b (the x cell's bits 6 to 11) the columns
// are permuted by XOR with b, so each run is four adjacent doubles and
// comes in one load. The first octaves, whose points keep to a few blocks
// across the frame, read the copies; later octaves spread over every block,
// where the copies would miss the cache, and read the lattice. In the
// bilinear form the copies serve the one bicubic sample at the start.
inline constexpr int kLatticeCopies = 24;

// Entries of column x at [x * per + k], of row y likewise, k = 0 for the
// first entry a walk uses. Empty (width 0) when the render has no tables.
struct WalkTables {
  CubicAxis *cubicX = nullptr;
  CubicAxis *cubicY = nullptr;
  LinearAxis *linearX = nullptr;
  LinearAxis *linearY = nullptr;
  std::int32_t cubicPer = 0;
  std::int32_t linearPer = 0;
  std::int32_t columns = 0;  // laid out for columns 0 .. columns - 1
  std::int32_t rows = 0;     // and rows 0 .. rows - 1
  // What the filled tables hold: zero until fillWalkTables has run, so
  // tables that were laid out but never filled are never read.
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t octaves = 0;  // the octave count they are formed for
  WalkForm form = WalkForm::Bicubic;
  // kLatticeCopies x 4096 doubles, which the first copyOctaves cubic
  // entries of each coordinate read (octaves, or the bilinear form's start).
  double *copies = nullptr;
  std::int32_t copyOctaves = 0;
  // Per row: the walk's octave count when every cubic entry of the row
  // allows the copies (each octave's, or the bilinear form's start) and
  // there are at most kMaxCopiedWalk octaves, else 0.
  std::uint8_t *copiedRows = nullptr;
};

// Whether the tables hold pixel (x, y) of a walk of `octaves` octaves.
inline bool tablesCover(const WalkTables &t, std::int32_t x, std::int32_t y, std::int32_t octaves) {
  return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(t.width) &&
         static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(t.height) &&
         t.octaves == octaves;
}

// The longest walk whose rows run it unrolled, every bicubic sample from
// the copies (copiedRows).
inline constexpr std::int32_t kMaxCopiedWalk = 4;

// Bytes of the tables for a walk over a width x height frame, or 0 when that
// frame gets none: no octave, an empty frame, or tables beyond kMaxTableBytes,
// where the walk forms every value per pixel instead.
inline constexpr std::size_t kMaxTableBytes = std::size_t{32} << 20;
std::size_t walkTableBytes(WalkForm form, std::int32_t width, std::int32_t height,
                           std::int32_t octaves);

// Lays the tables out in `bytes` (walkTableBytes of the same arguments, 8-byte
// aligned storage) without filling them.
WalkTables layOutWalkTables(void *storage, WalkForm form, std::int32_t width, std::int32_t height,
                            std::int32_t octaves);

// Fills laid-out tables for starts phaseX - x * freqX and phaseY - y * freqY
// over `lattice` and marks them as holding their columns and rows. avx2
// says the processor has AVX2 (the lattice's avx2Ready); it only picks the
// speed, the entries are the same.
void fillWalkTables(WalkTables &t, double phaseX, double phaseY, double freqX, double freqY,
                    const double *lattice, bool avx2);

}  // namespace fraywick
