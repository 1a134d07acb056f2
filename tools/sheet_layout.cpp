/*
 * Builds one sheet from a list of tiles, blending each pixel over a two-tone checkerboard. The
 * first tile sets the cell size, and a tile's position in the list gives its cell.
 */
#include "tools/sheet_layout.h"

#include <algorithm>

namespace fwtool {
namespace {

constexpr int kCheckerLight = 255;
constexpr int kCheckerDark = 204;

// c over k with coverage a, all 0..255, rounded to nearest.
std::uint8_t over(int c, int k, int a) {
  // Adding 127, half the divisor, turns truncation into rounding: c 200 over k 204 at a 128 is
  // (51508 + 127) / 255 = 202. Alpha 0 gives k and 255 gives c.
  return static_cast<std::uint8_t>((c * a + k * (255 - a) + 127) / 255);
}

}  // namespace

int checkerSquare(int tileWidth, int tileHeight) {
  // A 640x360 tile gets squares of 360 / 12 = 30. The minimum also keeps composeSheet from
  // dividing by zero on tiny tiles.
  return std::max(2, std::min(tileWidth, tileHeight) / 12);
}

refhost::Image composeSheet(const std::vector<refhost::Image> &tiles, int columns) {
  if (tiles.empty() || columns < 1) {
    return refhost::Image();
  }
  const int tileW = tiles.front().width();
  const int tileH = tiles.front().height();
  // Rounds up so a partly filled last row gets its space: 5 tiles in 2 columns need (5 + 1) / 2 =
  // 3 rows.
  const int rows = static_cast<int>((tiles.size() + static_cast<std::size_t>(columns) - 1) /
                                    static_cast<std::size_t>(columns));
  const int square = checkerSquare(tileW, tileH);
  refhost::Image sheet(tileW * columns, tileH * rows);
  for (std::size_t t = 0; t < tiles.size(); ++t) {
    const refhost::Image &tile = tiles[t];
    const int left = static_cast<int>(t % static_cast<std::size_t>(columns)) * tileW;
    const int top = static_cast<int>(t / static_cast<std::size_t>(columns)) * tileH;
    for (int y = 0; y < tileH; ++y) {
      for (int x = 0; x < tileW; ++x) {
        // Uses coordinates within the tile, so the pattern starts again with a light square in
        // every cell.
        const int k = ((x / square + y / square) % 2 == 0) ? kCheckerLight : kCheckerDark;
        fx::Pixel8 &out = sheet.at(left + x, top + y);
        out.alpha = 255;
        // A tile smaller than the first shows bare checkerboard in the rest of its cell; a larger
        // one is cropped.
        if (x < tile.width() && y < tile.height()) {
          const fx::Pixel8 &in = tile.at(x, y);
          out.red = over(in.red, k, in.alpha);
          out.green = over(in.green, k, in.alpha);
          out.blue = over(in.blue, k, in.alpha);
        } else {
          out.red = out.green = out.blue = static_cast<std::uint8_t>(k);
        }
      }
    }
  }
  return sheet;
}

}  // namespace fwtool
