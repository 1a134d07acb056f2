/*
 * Compares two ways of getting a feather value from a squared distance: the formula in
 * featherPixel and a table built once per radius and read by featherLookup. Both must agree inside
 * and outside, and a radius too large for a table must be reported through usable.
 */
#include "refhost/feather_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "refhost/border_formulas.h"

namespace {

using refhost::featherLookup;
using refhost::featherPixel;
using refhost::makeFeatherTable;

// Every whole squared distance from 0 to well past the table, and far ones,
// must look up what the formula gives, on both sides.
TEST(FeatherTable, LooksUpWhatTheFormulaGivesAtEveryDistance) {
  const double radii[] = {1e-3, 0.25, 1.0, 2.5, 7.3, 8.0, 100.0, 500.0, 720.0};
  // The last two are 2^52, beyond any 32-bit index, and infinity, which has no integer value to
  // index with.
  const double far[] = {1e7, 123456789.0, 4503599627370496.0,
                        std::numeric_limits<double>::infinity()};
  for (const double radius : radii) {
    SCOPED_TRACE(testing::Message() << "radius " << radius);
    const refhost::FeatherTable table = makeFeatherTable(radius);
    ASSERT_TRUE(table.usable);
    ASSERT_EQ(table.inside[table.limit], 255);
    ASSERT_EQ(table.outside[table.limit], 0);
    int bad = 0;
    // The added 4096 keeps the scan long when a tiny radius makes limit small.
    const std::uint32_t last = 4 * table.limit + 4096;
    for (std::uint32_t d2 = 0; d2 <= last && bad < 5; ++d2) {
      for (const bool inside : {true, false}) {
        const double d = d2;
        if (featherLookup(table, inside, d) != featherPixel(inside, d, radius)) {
          ADD_FAILURE() << "d2 " << d2 << " inside " << inside;
          ++bad;
        }
      }
    }
    for (const double d : far) {
      for (const bool inside : {true, false}) {
        EXPECT_EQ(featherLookup(table, inside, d), featherPixel(inside, d, radius))
            << "d2 " << d << " inside " << inside;
      }
    }
  }
}

TEST(FeatherTable, NoTableWhereTheRadiusNeedsTooLongAOne) {
  // Radius 720 above still gets a table, so the cutoff lies between 720 and 730.
  for (const double radius : {730.0, 5000.0, 1e6}) {
    EXPECT_FALSE(makeFeatherTable(radius).usable) << "radius " << radius;
  }
}

}  // namespace
