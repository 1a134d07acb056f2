// Mode 'o' alphas looked up by squared distance instead of computed. The
// distances of the border pass are whole numbers, and the feather is monotone
// in them (every step of it is a correctly rounded monotone operation), so
// beyond the first distance where both sides have saturated (255 inside, 0
// outside) every value is the saturated one, and below it a table holds them.
#pragma once

#include <cstdint>
#include <vector>

namespace refhost {

// Tables longer than this are not built: for such a radius the table would
// no longer stay in the core's cache, and the formula runs per pixel instead.
inline constexpr std::uint32_t kMaxFeatherTable = std::uint32_t{1} << 17;

struct FeatherTable {
  // usable false: no table for this radius; compute the formula instead.
  bool usable = false;
  // Squared distances below limit are looked up; from limit on, both sides
  // are saturated, and entry [limit] holds that value.
  std::uint32_t limit = 0;
  std::vector<std::uint8_t> inside;   // limit + 1 entries
  std::vector<std::uint8_t> outside;  // limit + 1 entries
};

// The table for a radius > 0.
FeatherTable makeFeatherTable(double radius);

// A usable table's values and limit held by value: a loop that writes bytes
// through a pointer would otherwise reload the vectors' pointers at every
// pixel, since the bytes it writes might be theirs.
struct FeatherValues {
  const std::uint8_t *inside = nullptr;
  const std::uint8_t *outside = nullptr;
  std::uint32_t limit = 0;

  explicit FeatherValues(const FeatherTable &table)
      : inside(table.inside.data()), outside(table.outside.data()), limit(table.limit) {}

  // featherPixel(inside, d2, radius) for a whole or infinite d2 >= 0.
  std::uint8_t operator()(bool isInside, double d2) const {
    const std::uint8_t *values = isInside ? inside : outside;
    return values[d2 < limit ? static_cast<std::uint32_t>(d2) : limit];
  }
};

// featherPixel(inside, d2, radius) for a whole or infinite d2 >= 0, from a
// usable table.
inline std::uint8_t featherLookup(const FeatherTable &table, bool inside, double d2) {
  return FeatherValues(table)(inside, d2);
}

}  // namespace refhost
