/*
 * Fills the caller's array of 127 tint rows, strongest tint first.
 */
#include "render/tint_rows.h"

namespace fraywick {

void fillTintRows(const fx::Pixel8 &edgeColor, TintRow *rows) {
  for (std::int32_t i = 0; i < kPartTints; ++i) {
    // Row 0 is alpha 128, t just under 1; row 126 is alpha 254, t about 0.0079.
    const double t = partTintOf(kFirstPartTint + i);
    TintRow &row = rows[i];
    row.lane[0] = 1.0 - t;
    row.lane[1] = static_cast<double>(edgeColor.red) * t;
    row.lane[2] = static_cast<double>(edgeColor.green) * t;
    row.lane[3] = static_cast<double>(edgeColor.blue) * t;
  }
}

}  // namespace fraywick
