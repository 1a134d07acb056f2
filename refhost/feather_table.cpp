#include "refhost/feather_table.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "refhost/border_formulas.h"

namespace refhost {
namespace {

// The first whole squared distance from which both sides are saturated, or 0
// when it is beyond kMaxFeatherTable.
std::uint32_t saturationLimit(double radius) {
  const std::int64_t limit = featherSaturation(radius);
  return limit < kMaxFeatherTable ? static_cast<std::uint32_t>(limit) : 0;
}

// values[0..limit] for one side. The feather is monotone, so it holds each
// value over a run of distances; bisection finds where each run ends, about
// 17 evaluations a value instead of one a distance (the table is up to 2^17
// long, the values at most 256).
void fillSide(bool inside, double radius, std::uint32_t limit, std::uint8_t *values) {
  const auto at = [&](std::uint32_t d2) { return featherPixel(inside, d2, radius); };
  const std::uint8_t saturated = at(limit);
  std::uint32_t start = 0;
  while (start < limit) {
    const std::uint8_t v = at(start);
    std::uint32_t end = limit;  // the first distance of another value, or the limit
    if (saturated != v) {
      std::uint32_t lo = start;  // at(lo) == v, at(end) != v
      while (end - lo > 1) {
        const std::uint32_t mid = lo + (end - lo) / 2;
        (at(mid) == v ? lo : end) = mid;
      }
    }
    std::fill(values + start, values + end, v);
    start = end;
  }
  values[limit] = saturated;
}

}  // namespace

FeatherTable makeFeatherTable(double radius) {
  FeatherTable table;
  const std::uint32_t limit = saturationLimit(radius);
  if (limit == 0) {
    return table;
  }
  table.usable = true;
  table.limit = limit;
  table.inside.resize(std::size_t{limit} + 1);
  table.outside.resize(std::size_t{limit} + 1);
  fillSide(true, radius, limit, table.inside.data());
  fillSide(false, radius, limit, table.outside.data());
  return table;
}

}  // namespace refhost
