#include "render/walk_tables.h"

#include "render/numeric.h"
#include "render/sampler_cells.h"

namespace fraywick {

namespace {

template <bool kRows>
std::uint32_t keyOf(std::uint32_t cell) {
  return kRows ? rowKey(cell) : columnKey(cell);
}

// The cell and fraction as every sampler forms them (splitCell), so points
// beyond the int32 range keep their saturated cell and zero fraction.
template <bool kRows>
[[gnu::always_inline]] inline CubicAxis cubicEntry(double p) {
  const CellSplit s = splitCell(p);
  const BlendWeights w = bsplineWeights(s.frac);
  const auto c = static_cast<std::uint32_t>(s.cell);
  return CubicAxis{
      {w.w0, w.w1, w.w2, w.w3},
      {keyOf<kRows>(c - 1u), keyOf<kRows>(c), keyOf<kRows>(c + 1u), keyOf<kRows>(c + 2u)}};
}

template <bool kRows>
[[gnu::always_inline]] inline LinearAxis linearEntry(double p) {
  const CellSplit s = splitCell(p);
  const auto c = static_cast<std::uint32_t>(s.cell);
  return LinearAxis{s.frac, 1.0 - s.frac, {keyOf<kRows>(c), keyOf<kRows>(c + 1u)}};
}

// One axis: coordinate n starts at phase - n * freq; each octave scales the
// point by -1.77 before it samples, as the walk does.
template <bool kRows>
void fillAxis(const WalkTables &t, std::int32_t count, double phase, double freq) {
  CubicAxis *cubic = kRows ? t.cubicY : t.cubicX;
  LinearAxis *linear = kRows ? t.linearY : t.linearX;
  for (std::int32_t n = 0; n < count; ++n) {
    double p = phase - static_cast<double>(n) * freq;
    if (t.form == WalkForm::Bicubic) {
      CubicAxis *e = cubic + static_cast<std::ptrdiff_t>(n) * t.cubicPer;
      for (std::int32_t k = 0; k < t.octaves; ++k) {
        p = p * -1.77;
        e[k] = cubicEntry<kRows>(p);
      }
    } else {
      cubic[n] = cubicEntry<kRows>(p);
      LinearAxis *e = linear + static_cast<std::ptrdiff_t>(n) * t.linearPer;
      for (std::int32_t k = 0; k < t.octaves; ++k) {
        p = p * -1.77;
        e[k] = linearEntry<kRows>(p);
      }
    }
  }
}

struct Counts {
  std::size_t cubicPer = 0;
  std::size_t linearPer = 0;
};

Counts perCoordinate(WalkForm form, std::int32_t octaves) {
  const auto n = static_cast<std::size_t>(octaves);
  return form == WalkForm::Bicubic ? Counts{n, 0} : Counts{1, n};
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
  const std::uint64_t bytes = coords * perCoord;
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
  t.cubicPer = static_cast<std::int32_t>(per.cubicPer);
  t.linearPer = static_cast<std::int32_t>(per.linearPer);
  t.columns = width;
  t.rows = height;
  t.octaves = octaves;
  t.form = form;
  return t;
}

void fillWalkTables(WalkTables &t, double phaseX, double phaseY, double freqX, double freqY) {
  fillAxis<false>(t, t.columns, phaseX, freqX);
  fillAxis<true>(t, t.rows, phaseY, freqY);
  t.width = t.columns;
  t.height = t.rows;
}

}  // namespace fraywick
