#include "render/walk_tables.h"

#include <algorithm>

#include "render/numeric.h"
#include "render/sampler_cells.h"
#include "render/walk_fill_avx2.h"

namespace fraywick {

namespace {

template <bool kRows>
std::uint32_t keyOf(std::uint32_t cell) {
  return kRows ? rowKey(cell) : columnKey(cell);
}

// Which copy holds each x block; -1 for the blocks no copied octave reaches.
struct CopyPlan {
  std::int32_t octaves = 0;
  std::int32_t slotOf[64]{};
};

// The cell and fraction as every sampler forms them (splitCell), so points
// beyond the int32 range keep their saturated cell and zero fraction.
template <bool kRows>
[[gnu::always_inline]] inline CubicAxis cubicEntry(double p) {
  const CellSplit s = splitCell(p);
  const BlendWeights w = bsplineWeights(s.frac);
  const auto c = static_cast<std::uint32_t>(s.cell);
  return CubicAxis{
      {w.w0, w.w1, w.w2, w.w3},
      {keyOf<kRows>(c - 1u), keyOf<kRows>(c), keyOf<kRows>(c + 1u), keyOf<kRows>(c + 2u)},
      {0, 0, 0, 0}};
}

template <bool kRows>
[[gnu::always_inline]] inline LinearAxis linearEntry(double p) {
  const CellSplit s = splitCell(p);
  const auto c = static_cast<std::uint32_t>(s.cell);
  return LinearAxis{s.frac, 1.0 - s.frac, {keyOf<kRows>(c), keyOf<kRows>(c + 1u)}};
}

// The bicubic form's entries of coordinate n, which starts at phase - n *
// freq; each octave scales the point by -1.77 before it samples, as the
// walk does.
template <bool kRows>
void fillCubicCoordinate(const WalkTables &t, CubicAxis *cubic, std::int32_t n, double phase,
                         double freq) {
  double p = phase - static_cast<double>(n) * freq;
  CubicAxis *e = cubic + static_cast<std::ptrdiff_t>(n) * t.cubicPer;
  for (std::int32_t k = 0; k < t.octaves; ++k) {
    p = p * -1.77;
    e[k] = cubicEntry<kRows>(p);
  }
}

// The bilinear form's entries of coordinate n: the cubic entry of its
// unscaled start, then one linear entry per octave.
template <bool kRows>
void fillLinearCoordinate(const WalkTables &t, CubicAxis *cubic, LinearAxis *linear, std::int32_t n,
                          double phase, double freq) {
  double p = phase - static_cast<double>(n) * freq;
  cubic[n] = cubicEntry<kRows>(p);
  LinearAxis *e = linear + static_cast<std::ptrdiff_t>(n) * t.linearPer;
  for (std::int32_t k = 0; k < t.octaves; ++k) {
    p = p * -1.77;
    e[k] = linearEntry<kRows>(p);
  }
}

// The walk tables' memory is cold when a render fills them: the frame
// before has moved far more than the caches hold through them. The
// processor does not fetch ahead of the fill's stores by itself, so each
// group of four bicubic coordinates first asks for the lines written this
// many bytes further on. At 4K and ten octaves this took a frame's fill
// from about 0.8 to 0.7 ms. The Rusty types' fill, half the bytes, gained
// 0.02 ms so and its frames nothing; it goes without.
constexpr std::ptrdiff_t kFetchAhead = 4096;

// Asks for the lines of bytes [from, from + n) of `entries`, which hold
// `size` bytes; nothing past them.
inline void fetchAhead(const CubicAxis *entries, std::ptrdiff_t size, std::ptrdiff_t from,
                       std::ptrdiff_t n) {
  const auto *bytes = reinterpret_cast<const char *>(entries);
  const std::ptrdiff_t to = std::min(from + n, size);
  for (std::ptrdiff_t at = from; at < to; at += 64) __builtin_prefetch(bytes + at, 1, 3);
}

// One axis, coordinates 0 .. count - 1. With AVX2 they go four at a time
// where their points stay in range; the rest one by one.
template <bool kRows>
void fillAxis(const WalkTables &t, std::int32_t count, double phase, double freq, bool avx2) {
  CubicAxis *cubic = kRows ? t.cubicY : t.cubicX;
  LinearAxis *linear = kRows ? t.linearY : t.linearX;
  const bool bicubic = t.form == WalkForm::Bicubic;
  const auto one = [&](std::int32_t n) {
    if (bicubic) {
      fillCubicCoordinate<kRows>(t, cubic, n, phase, freq);
    } else {
      fillLinearCoordinate<kRows>(t, cubic, linear, n, phase, freq);
    }
  };
  std::int32_t n = 0;
#if defined(__x86_64__)
  const std::ptrdiff_t coordinateBytes =
      std::ptrdiff_t{t.cubicPer} * static_cast<std::ptrdiff_t>(sizeof(CubicAxis));
  const std::ptrdiff_t axisBytes = std::ptrdiff_t{count} * coordinateBytes;
  for (; avx2 && count - n >= 4; n += 4) {
    if (bicubic) {
      fetchAhead(cubic, axisBytes, std::ptrdiff_t{n} * coordinateBytes + kFetchAhead,
                 4 * coordinateBytes);
    }
    const bool filled =
        bicubic
            ? fillCubicGroupAvx2(cubic + static_cast<std::ptrdiff_t>(n) * t.cubicPer, t.cubicPer, n,
                                 t.octaves, phase, freq, kRows)
            : fillLinearGroupAvx2(cubic + n, linear + static_cast<std::ptrdiff_t>(n) * t.linearPer,
                                  t.linearPer, n, t.octaves, phase, freq, kRows);
    if (filled) continue;
    for (std::int32_t m = n; m < n + 4; ++m) one(m);
  }
#else
  (void)avx2;
#endif
  for (; n < count; ++n) one(n);
}

// The leading cubic entries whose x cells, over all the frame's columns,
// lie in at most kLatticeCopies blocks together. A column's point moves
// monotonically with the column, so the first and the last column bound
// every cell of an entry; an entry with a point beyond the int32 range ends
// the run.
CopyPlan planCopies(const WalkTables &t, double phaseX, double freqX) {
  CopyPlan plan;
  for (std::int32_t &slot : plan.slotOf) slot = -1;
  if (t.copies == nullptr || t.columns <= 0) return plan;
  double first = phaseX;
  double last = phaseX - static_cast<double>(t.columns - 1) * freqX;
  std::int32_t used = 0;
  // cubicPer entries per coordinate: one per octave in the bicubic form,
  // only the unscaled start's in the bilinear one.
  for (std::int32_t k = 0; k < t.cubicPer; ++k) {
    if (t.form == WalkForm::Bicubic) {
      first = first * -1.77;
      last = last * -1.77;
    }
    const bool inRange =
        first >= kInt32Low && first < kInt32End && last >= kInt32Low && last < kInt32End;
    if (!inRange) break;
    const std::int64_t a = splitCell(first).cell;
    const std::int64_t b = splitCell(last).cell;
    // Blocks of cells lo - 1 .. hi + 2, by floor division.
    const std::int64_t fromBlock = ((a < b ? a : b) - 1) >> 6;
    const std::int64_t toBlock = ((a < b ? b : a) + 2) >> 6;
    if (toBlock - fromBlock >= kLatticeCopies) break;
    std::int32_t fresh = 0;
    for (std::int64_t block = fromBlock; block <= toBlock; ++block) {
      if (plan.slotOf[block & 63] < 0) ++fresh;
    }
    if (used + fresh > kLatticeCopies) break;
    for (std::int64_t block = fromBlock; block <= toBlock; ++block) {
      if (plan.slotOf[block & 63] < 0) plan.slotOf[block & 63] = used++;
    }
    plan.octaves = k + 1;
  }
  return plan;
}

// Copy for x block b: row r holds lattice row r with its columns permuted
// by XOR with b, so cell (i, j) of the block sits at row (i & 63) ^ (j's
// block), column j & 63.
void fillCopies(const WalkTables &t, const CopyPlan &plan, const double *lattice, bool avx2) {
  for (std::uint32_t block = 0; block < 64; ++block) {
    const std::int32_t slot = plan.slotOf[block];
    if (slot < 0) continue;
    double *copy = t.copies + static_cast<std::ptrdiff_t>(slot) * 4096;
#if defined(__x86_64__)
    if (avx2) {
      fillCopyAvx2(lattice, copy, block);
      continue;
    }
#else
    (void)avx2;
#endif
    // Column c ^ block of an aligned group of four comes from one aligned
    // group, in an order fixed per copy.
    const std::uint32_t high = block & ~3u;
    const std::uint32_t low = block & 3u;
    for (std::uint32_t r = 0; r < 64; ++r) {
      for (std::uint32_t g = 0; g < 64; g += 4) {
        const double *from = lattice + r * 64 + (g ^ high);
        double *to = copy + r * 64 + g;
        to[0] = from[low];
        to[1] = from[1u ^ low];
        to[2] = from[2u ^ low];
        to[3] = from[3u ^ low];
      }
    }
  }
}

// The runs of the copied octaves, from the keys: a column key holds the
// cell's low six bits in bits 6 to 11 and its block in bits 0 to 5, a row
// key the cell's twelve low bits. Returns false when an x cell lies in a
// block without a copy.
bool markCopyRuns(const WalkTables &t, const CopyPlan &plan) {
  bool complete = true;
  for (std::int32_t x = 0; x < t.columns; ++x) {
    CubicAxis *e = t.cubicX + static_cast<std::ptrdiff_t>(x) * t.cubicPer;
    for (std::int32_t k = 0; k < plan.octaves; ++k) {
      // Key 1 is cell c's low twelve bits, which fix all four keys and so
      // the runs; neighbouring columns mostly share their cell, so their
      // runs are copied from the column before.
      if (x > 0) {
        const CubicAxis &before = e[k - t.cubicPer];
        if (before.key[1] == e[k].key[1]) {
          std::copy_n(before.run, 4, e[k].run);
          continue;
        }
      }
      for (int m = 0; m < 4; ++m) {
        const std::uint32_t key = e[k].key[m];
        const std::int32_t slot = plan.slotOf[key & 63u];
        if (slot < 0) complete = false;
        e[k].run[m] = static_cast<std::uint32_t>(slot < 0 ? 0 : slot) * 4096u + (key & 0xFC0u);
      }
    }
  }
  if (!complete) return false;
  for (std::int32_t y = 0; y < t.rows; ++y) {
    CubicAxis *e = t.cubicY + static_cast<std::ptrdiff_t>(y) * t.cubicPer;
    std::int32_t lead = 0;
    for (std::int32_t k = 0; k < plan.octaves; ++k) {
      const std::uint32_t key = e[k].key[0];  // cell j - 1
      e[k].run[0] = key & 0xFC0u;
      e[k].run[1] = key & 63u;
      e[k].run[2] = (key & 63u) <= 60u ? 1u : 0u;  // cells j - 1 .. j + 2 in one block
      if (e[k].run[2] != 0 && lead == k) ++lead;
    }
    // Every cubic entry of the row: each octave's in the bicubic form, the
    // start's in the bilinear one.
    if (t.octaves <= kMaxCopiedWalk && lead == t.cubicPer) {
      t.copiedRows[y] = static_cast<std::uint8_t>(t.octaves);
    }
  }
  return true;
}

struct Counts {
  std::size_t cubicPer = 0;
  std::size_t linearPer = 0;
};

Counts perCoordinate(WalkForm form, std::int32_t octaves) {
  const auto n = static_cast<std::size_t>(octaves);
  return form == WalkForm::Bicubic ? Counts{n, 0} : Counts{1, n};
}

constexpr std::size_t kCopyBytes = std::size_t{kLatticeCopies} * 4096 * sizeof(double);

// One byte per row, rounded up so the block stays a multiple of 8 bytes.
std::uint64_t copiedRowBytes(std::int32_t height) {
  return (static_cast<std::uint64_t>(height) + 7u) / 8u * 8u;
}

}  // namespace

CubicAxis cubicAxisAt(double p, bool rows) {
  return rows ? cubicEntry<true>(p) : cubicEntry<false>(p);
}

LinearAxis linearAxisAt(double p, bool rows) {
  return rows ? linearEntry<true>(p) : linearEntry<false>(p);
}

std::size_t walkTableBytes(WalkForm form, std::int32_t width, std::int32_t height,
                           std::int32_t octaves) {
  if (width <= 0 || height <= 0 || octaves < 1) return 0;
  // Every factor is below 2^31, so the products fit in 64 bits; the cap
  // keeps the size itself small.
  const std::uint64_t coords =
      static_cast<std::uint64_t>(width) + static_cast<std::uint64_t>(height);
  const Counts per = perCoordinate(form, octaves);
  const std::uint64_t perCoord = static_cast<std::uint64_t>(per.cubicPer) * sizeof(CubicAxis) +
                                 static_cast<std::uint64_t>(per.linearPer) * sizeof(LinearAxis);
  if (perCoord > kMaxTableBytes) return 0;
  const std::uint64_t bytes = coords * perCoord + kCopyBytes + copiedRowBytes(height);
  return bytes <= kMaxTableBytes ? static_cast<std::size_t>(bytes) : 0;
}

WalkTables layOutWalkTables(void *storage, WalkForm form, std::int32_t width, std::int32_t height,
                            std::int32_t octaves) {
  WalkTables t;
  const Counts per = perCoordinate(form, octaves);
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // Cubic entries first: both structures are multiples of 8 bytes.
  auto *cubic = static_cast<CubicAxis *>(storage);
  t.cubicX = cubic;
  t.cubicY = cubic + w * per.cubicPer;
  auto *linear = reinterpret_cast<LinearAxis *>(t.cubicY + h * per.cubicPer);
  if (per.linearPer > 0) {
    t.linearX = linear;
    t.linearY = linear + w * per.linearPer;
  }
  t.copies = reinterpret_cast<double *>(linear + (w + h) * per.linearPer);
  t.copiedRows = reinterpret_cast<std::uint8_t *>(t.copies + std::size_t{kLatticeCopies} * 4096);
  t.cubicPer = static_cast<std::int32_t>(per.cubicPer);
  t.linearPer = static_cast<std::int32_t>(per.linearPer);
  t.columns = width;
  t.rows = height;
  t.octaves = octaves;
  t.form = form;
  return t;
}

void fillWalkTables(WalkTables &t, double phaseX, double phaseY, double freqX, double freqY,
                    const double *lattice, bool avx2) {
  fillAxis<false>(t, t.columns, phaseX, freqX, avx2);
  fillAxis<true>(t, t.rows, phaseY, freqY, avx2);
  t.copyOctaves = 0;
  std::fill_n(t.copiedRows, t.rows, std::uint8_t{0});
  const CopyPlan plan = planCopies(t, phaseX, freqX);
  // A cell without its copy cannot happen for monotonic points; should it,
  // no y entry allows the copies and no octave reads them.
  if (plan.octaves > 0 && markCopyRuns(t, plan)) {
    fillCopies(t, plan, lattice, avx2);
    t.copyOctaves = plan.octaves;
  }
  t.width = t.columns;
  t.height = t.rows;
}

}  // namespace fraywick
