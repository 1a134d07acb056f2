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
// fraction and the keys of cells c - 1 .. c + 2 (columnKey for x, rowKey for y).
struct CubicAxis {
  double w[4];
  std::uint32_t key[4];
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
};

// Whether the tables hold pixel (x, y) of a walk of `octaves` octaves.
inline bool tablesCover(const WalkTables &t, std::int32_t x, std::int32_t y, std::int32_t octaves) {
  return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(t.width) &&
         static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(t.height) &&
         t.octaves == octaves;
}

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
// and marks them as holding their columns and rows.
void fillWalkTables(WalkTables &t, double phaseX, double phaseY, double freqX, double freqY);

}  // namespace fraywick
