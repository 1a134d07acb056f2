// Rusty Color's tint rows stand in for the mix of the input toward the Edge
// Color wherever the walk tables hold a pixel, so every partial alpha and
// every channel value must come out as the mix's bytes, on both paths.
#include "render/tint_rows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "host/types.h"
#include "render/edge_rules.h"
#include "render/sampler_dispatch.h"
#include "render/walk_paths.h"

namespace {

using fx::Pixel8;

std::uint32_t packed(const Pixel8 &p) {
  return std::bit_cast<std::uint32_t>(p);
}

TEST(ExactTintRows, RowsGiveTheMixBytesForEveryPartialAlphaAndChannel) {
  const bool wide = fraywick::cpuHasAvx2();
  // Extremes of the Edge Color and one with every channel different, so a
  // lane taken from the wrong channel shows.
  const Pixel8 edges[] = {{0, 0, 0, 0}, {255, 255, 255, 255}, {7, 90, 250, 3}, {200, 1, 128, 254}};
  for (const Pixel8 &edge : edges) {
    fraywick::TintRow rows[fraywick::kPartTints]{};
    fraywick::fillTintRows(edge, rows);
    int mismatches = 0;
    std::string first;
    for (std::int32_t b = fraywick::kFirstPartTint;
         b < fraywick::kFirstPartTint + fraywick::kPartTints; ++b) {
      const double t = static_cast<double>(255 - b) * fraywick::kHalfByteScale;
      const auto alpha = static_cast<std::uint8_t>(b);
      const fraywick::TintRow &row = rows[b - fraywick::kFirstPartTint];
      for (int c = 0; c < 256; ++c) {
        const Pixel8 in{static_cast<std::uint8_t>(c * 13), static_cast<std::uint8_t>(c),
                        static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(c * 7 + 3)};
        const Pixel8 want = fraywick::withAlpha(fraywick::mixColor(edge, t, in, 1.0 - t), alpha);
        const Pixel8 base = fraywick::BasePath::tintColor(row, in, alpha);
        const Pixel8 wideOut = wide ? fraywick::WidePath::tintColor(row, in, alpha) : want;
        if (packed(base) != packed(want) || packed(wideOut) != packed(want)) {
          if (mismatches++ == 0) {
            first = "b " + std::to_string(b) + ", input red " + std::to_string(c);
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "Edge Color " << int{edge.red} << " " << int{edge.green} << " "
                             << int{edge.blue} << ", first at " << first;
  }
}

}  // namespace
