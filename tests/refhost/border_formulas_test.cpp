#include "refhost/border_formulas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using refhost::fadePixel;
using refhost::fadeSaturation;
using refhost::featherPixel;
using refhost::featherSaturation;
using refhost::kNeverSaturates;

// The border pass leaves out every distance from the saturation distance on,
// so the formulas must be saturated there and at every larger distance. The
// distances past it are checked one by one for a stretch, then far ones.
TEST(BorderFormulas, SaturatedFromTheSaturationDistanceOn) {
  const double radii[] = {1e-3, 0.25, 1.0, 2.5, 7.3, 8.0, 33.0, 100.0, 500.0, 5000.0, 1e6};
  const double far[] = {1e13, 4503599627370496.0, std::numeric_limits<double>::infinity()};
  const std::uint8_t alphas[] = {1, 128, 200, 255};
  for (const double radius : radii) {
    SCOPED_TRACE(testing::Message() << "radius " << radius);
    const std::int64_t feather = featherSaturation(radius);
    const std::int64_t fade = fadeSaturation(radius);
    ASSERT_NE(feather, kNeverSaturates);
    ASSERT_NE(fade, kNeverSaturates);
    // Near the exact edges (0.5 + r / 2 and r + 0.5), not far past them.
    EXPECT_LE(static_cast<double>(feather), (1.5 + radius / 2) * (1.5 + radius / 2) + 2);
    EXPECT_LE(static_cast<double>(fade), (1.5 + radius) * (1.5 + radius) + 2);
    int bad = 0;
    for (std::int64_t k = 0; k < 5000 && bad < 5; ++k) {
      const auto d = static_cast<double>(feather + k);
      if (featherPixel(true, d, radius) != 255 || featherPixel(false, d, radius) != 0) {
        ADD_FAILURE() << "feather at " << feather + k;
        ++bad;
      }
      const auto e = static_cast<double>(fade + k);
      for (const std::uint8_t a : alphas) {
        if (fadePixel(a, e, radius) != a) {
          ADD_FAILURE() << "fade of " << int{a} << " at " << fade + k;
          ++bad;
        }
      }
    }
    for (const double d : far) {
      EXPECT_EQ(featherPixel(true, d, radius), 255) << d;
      EXPECT_EQ(featherPixel(false, d, radius), 0) << d;
      for (const std::uint8_t a : alphas) {
        EXPECT_EQ(fadePixel(a, d, radius), a) << d;
      }
    }
  }
}

TEST(BorderFormulas, NoSaturationDistanceForRadiiOutOfRange) {
  const double radii[] = {0.0, -1.0, 2e6, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
  for (const double radius : radii) {
    EXPECT_EQ(featherSaturation(radius), kNeverSaturates) << radius;
    EXPECT_EQ(fadeSaturation(radius), kNeverSaturates) << radius;
  }
}

}  // namespace
