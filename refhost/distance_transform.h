// Exact squared Euclidean distance transform with nearest-feature positions,
// in linear time: a column pass, then a lower-envelope row pass. Integer
// arithmetic throughout, so every distance is exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace refhost {

// Marks which pixels are features; nothing else is read.
struct FeatureMask {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> isFeature;  // width * height, row-major, non-zero = feature
};

// Result per pixel, row-major. When no feature exists, distance2 is
// kNoFeature and nearestX/nearestY are -1.
struct DistanceField {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::int64_t> distance2;
  std::vector<std::int32_t> nearestX;
  std::vector<std::int32_t> nearestY;
};

inline constexpr std::int64_t kNoFeature = std::numeric_limits<std::int64_t>::max();

// How the row pass multiplies: 64-bit products where they cannot overflow
// (grids up to 2^20 a side), 128-bit ones beyond. `wide` takes the 128-bit
// route at any size; the results are the same, and tests use it to check so.
enum class RowArithmetic { automatic, wide };

// For every pixel, the squared distance between pixel centres to the nearest
// feature pixel and that feature's position. Ties go to the smallest column,
// then the smallest row. threads as IterateOptions (0 = all cores). A mask
// whose isFeature holds fewer than width * height entries, or a negative
// size, gives an empty field.
DistanceField distanceTransform(const FeatureMask &mask, int threads,
                                RowArithmetic arithmetic = RowArithmetic::automatic);

// ---- The two passes, shared with the border pass -------------------------
// Every pixel is of class 0 or 1; each pass finds, for a pixel, the nearest
// pixel of the other class.

// Class 1 where the byte at base + y * rowStride + x * step is >= threshold.
struct ClassGrid {
  const std::uint8_t *base = nullptr;
  std::ptrdiff_t rowStride = 0;
  std::int32_t step = 1;  // bytes between pixels of a row
  std::uint8_t threshold = 1;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Strips of one byte per pixel may take eight columns a step where the
  // processor has AVX2; the result is the same either way.
  bool allowAvx2 = true;
};

// Column pass over columns [x0, x1): nearestRow[y * width + x] = the row of
// the nearest pixel of the other class in column x (the smaller row on a
// tie), -1 when the column has none.
void nearestOtherInColumns(const ClassGrid &grid, std::int32_t x0, std::int32_t x1,
                           std::int32_t *nearestRow);

// Grids of at most this many rows may keep their nearest rows in 16 bits:
// half the memory traffic of the border pass's largest array.
inline constexpr std::int32_t kMaxShortRows = 32767;

// Where a caller needs no vertical distance beyond `reach`, the column pass
// with 16-bit rows may leave rows of far strips unwritten. A strip is 64
// columns from a multiple of 64; its flag in row y, flags[x / 64 * stride +
// y], is 1 only when its 64 pixels in row y are all of one class and each
// has no pixel of the other class within `reach` rows in its column (with
// AVX2 always then; without it never). The nearest rows of a flagged strip
// in that row are left as they were, and the row pass must be given the
// flags so it never reads them. Columns after the last whole strip have no
// flag and are always written. The flags lie strip by strip: the threads
// of a column pass walk their own strips down the frame at the same pace,
// and flags laid out row by row put every thread's flag of a row in one
// cache line, which then moved from core to core at every row.
inline constexpr std::int32_t kFarStripColumns = 64;

struct FarStrips {
  std::uint8_t *flags = nullptr;  // null: every row written, no flags
  std::ptrdiff_t stride = 0;      // from one strip's flags to the next's; at least the height
  std::int32_t reach = -1;
};

// One row's far-strip flags: strip k's at at[k * stride].
struct FarFlagsOfRow {
  const std::uint8_t *at = nullptr;  // null: no flags
  std::ptrdiff_t stride = 0;
};

// The largest whole number whose square is below exactBelow, -1 for none,
// at most kMaxShortRows: the reach of a row pass cut at exactBelow.
std::int32_t reachBelow(std::int64_t exactBelow);

// The same with 16-bit rows; throws std::invalid_argument for a grid of more
// than kMaxShortRows rows, or when `far` has flags and [x0, x1) does not
// start and end at strip bounds (x1 may be the grid's width) or its stride
// is below the grid's height.
void nearestOtherInColumns(const ClassGrid &grid, std::int32_t x0, std::int32_t x1,
                           std::int16_t *nearestRow, const FarStrips &far = {});

// One parabola (x - column)^2 + apex of a row's lower envelope.
struct Parabola {
  std::int64_t key = 0;       // apex + column^2
  std::int64_t apex = 0;      // squared vertical distance at the column
  std::int64_t startNum = 0;  // it leads right of startNum / startDen
  std::int64_t startDen = 0;
  std::int32_t column = 0;
  std::int32_t firstColumn = 0;  // the first whole column it leads at
};

// Working storage of the row pass, reused from row to row.
struct RowScratch {
  std::vector<Parabola> envelope;
  // The long runs of pixels of the other class in the row, by the index of
  // the run's first column in the envelope (its last column is the next
  // parabola). No pixel of such a run asks for a distance, so the layout
  // leaves its columns out.
  std::vector<std::int32_t> longRuns;
};

// Row pass for row y of a grid of the given size. cls holds the row's classes
// (0 or 1), nearestRowOfRow the row's slice of the column pass. For every
// column x whose class is `target`, writes the squared distance to the nearest
// pixel of the other class and that pixel's column (kNoFeature and -1 when
// there is none); other columns are left untouched. The nearest pixel's row is
// y when its column's pixel in this row is of the other class, else
// nearestRowOfRow at that column.
void nearestOtherInRow(std::int32_t y, std::int32_t width, std::int32_t height,
                       const std::uint8_t *cls, const std::int32_t *nearestRowOfRow,
                       std::uint8_t target, RowScratch &scratch, std::int64_t *distance2,
                       std::int32_t *nearestX, RowArithmetic arithmetic = RowArithmetic::automatic);

// The same row pass filling the whole row at once, for the border pass: for
// every column whose class is `target`, distance2 gets the squared distance to
// the nearest pixel of the other class as a double (exact while it is below
// 2^53) and nearestX, unless null, that pixel's column. Other columns are
// mostly left as they were, or get values of no meaning. Faster than
// nearestOtherInRow: the lower envelope is laid out segment by segment
// instead of being searched pixel by pixel.
//
// A caller that does not need distances from exactBelow on says so: a pixel
// whose squared distance is below exactBelow gets it and its nearest column
// exactly as above; any other pixel gets some value at or above exactBelow
// and a nearestX of no meaning. Columns whose vertical distance alone
// reaches exactBelow then never enter the envelope.
//
// Returns false, having written nothing, when no column enters the envelope:
// the row is then all of class `target`, and each of its pixels lies at
// least exactBelow from the other class (with no cut: the grid has no pixel
// of the other class). A caller that needs values then takes +infinity and
// -1. Far from a narrow band whole rows are so, and there the border pass
// needs no values.
//
// allowAvx2 false keeps to the code a processor without AVX2 runs; the
// results are the same.
[[nodiscard]] bool envelopeOverRow(std::int32_t y, std::int32_t width, std::int32_t height,
                                   const std::uint8_t *cls, const std::int32_t *nearestRowOfRow,
                                   std::uint8_t target, RowScratch &scratch, double *distance2,
                                   std::int32_t *nearestX,
                                   RowArithmetic arithmetic = RowArithmetic::automatic,
                                   std::int64_t exactBelow = kNoFeature, bool allowAvx2 = true);

// The same over 16-bit rows of the column pass. farFlagsOfRow, unless
// empty, is the row's far-strip flags from a column pass whose reach was at
// least reachBelow(exactBelow): those strips' nearest rows are not read.
[[nodiscard]] bool envelopeOverRow(std::int32_t y, std::int32_t width, std::int32_t height,
                                   const std::uint8_t *cls, const std::int16_t *nearestRowOfRow,
                                   std::uint8_t target, RowScratch &scratch, double *distance2,
                                   std::int32_t *nearestX,
                                   RowArithmetic arithmetic = RowArithmetic::automatic,
                                   std::int64_t exactBelow = kNoFeature, bool allowAvx2 = true,
                                   FarFlagsOfRow farFlagsOfRow = {});

}  // namespace refhost
