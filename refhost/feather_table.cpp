#include "refhost/feather_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "refhost/border_formulas.h"

namespace refhost {
namespace {

bool saturatedAt(double d2, double radius) {
  return featherPixel(true, d2, radius) == 255 && featherPixel(false, d2, radius) == 0;
}

// The first whole squared distance from which both sides are saturated, or 0
// when it is beyond kMaxFeatherTable. Exactly, the feather reaches 255 at
// distance 0.5 + radius / 2; rounding may move that by a hair, so the search
// starts just past it and checks.
std::uint32_t saturationLimit(double radius) {
  const double edge = 0.5 + radius / 2;
  const double first = std::ceil(edge * edge) + 1;
  if (!(first < kMaxFeatherTable)) {
    return 0;
  }
  for (auto d2 = static_cast<std::uint32_t>(first); d2 < kMaxFeatherTable && d2 < first + 8; ++d2) {
    if (saturatedAt(d2, radius)) {
      return d2;
    }
  }
  return 0;
}

}  // namespace

FeatherTable makeFeatherTable(double radius, bool avx2) {
  FeatherTable table;
  const std::uint32_t limit = saturationLimit(radius);
  if (limit == 0) {
    return table;
  }
  table.usable = true;
  table.limit = limit;
  table.inside.resize(std::size_t{limit} + 1);
  table.outside.resize(std::size_t{limit} + 1);
  // The rows' own formulas, a chunk of distances at a time.
  constexpr std::int32_t kChunk = 256;
  std::array<double, kChunk> d2{};
  const std::array<std::uint8_t, kChunk> ones = [] {
    std::array<std::uint8_t, kChunk> a{};
    a.fill(1);
    return a;
  }();
  const std::array<std::uint8_t, kChunk> zeros{};
  for (std::uint32_t at = 0; at <= limit; at += kChunk) {
    const auto n = static_cast<std::int32_t>(std::min<std::uint32_t>(kChunk, limit + 1 - at));
    for (std::int32_t i = 0; i < n; ++i) {
      d2[static_cast<std::size_t>(i)] = at + static_cast<std::uint32_t>(i);
    }
    featherRow(avx2, n, radius, ones.data(), d2.data(), d2.data(), table.inside.data() + at);
    featherRow(avx2, n, radius, zeros.data(), d2.data(), d2.data(), table.outside.data() + at);
  }
  return table;
}

}  // namespace refhost
