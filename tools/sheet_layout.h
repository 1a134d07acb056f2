// The contact sheet: equal tiles in rows, each laid over a checkerboard so
// that transparency shows.
#pragma once

#include <vector>

#include "refhost/image.h"

namespace fwtool {

// The checker square for tiles of this size: about a twelfth of the shorter
// side, at least 2 pixels.
int checkerSquare(int tileWidth, int tileHeight);

// Tiles left to right, then top to bottom, `columns` across; every tile has
// the size of the first. The sheet is opaque.
refhost::Image composeSheet(const std::vector<refhost::Image> &tiles, int columns);

}  // namespace fwtool
