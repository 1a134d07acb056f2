#include "refhost/resolution.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace refhost {
namespace {

// Half-up rounding of num / den for num >= 0, den > 0, exact in integers.
std::uint8_t roundedRatio(std::int64_t num, std::int64_t den) {
  return static_cast<std::uint8_t>((2 * num + den) / (2 * den));
}

struct BoxSums {
  std::int64_t count = 0;
  std::int64_t alpha = 0;
  std::int64_t weighted[3] = {};  // alpha * channel, for red, green, blue
  std::int64_t plain[3] = {};     // channel alone, for a box with no coverage
};

}  // namespace

Image downscaleBox(const Image &src, int n) {
  const std::int64_t factor = std::max(n, 1);
  const std::int64_t outW = (std::int64_t{src.width()} + factor - 1) / factor;
  const std::int64_t outH = (std::int64_t{src.height()} + factor - 1) / factor;
  Image out(static_cast<std::int32_t>(outW), static_cast<std::int32_t>(outH));
  std::vector<BoxSums> sums(static_cast<std::size_t>(outW));
  for (std::int64_t oy = 0; oy < outH; ++oy) {
    std::fill(sums.begin(), sums.end(), BoxSums{});
    const std::int64_t y1 = std::min<std::int64_t>(src.height(), (oy + 1) * factor);
    for (std::int64_t y = oy * factor; y < y1; ++y) {
      const fx::Pixel8 *row = src.row(static_cast<std::int32_t>(y));
      for (std::int32_t x = 0; x < src.width(); ++x) {
        BoxSums &box = sums[static_cast<std::size_t>(x / factor)];
        const fx::Pixel8 &p = row[x];
        const std::int64_t a = p.alpha;
        box.count += 1;
        box.alpha += a;
        box.weighted[0] += a * p.red;
        box.weighted[1] += a * p.green;
        box.weighted[2] += a * p.blue;
        box.plain[0] += p.red;
        box.plain[1] += p.green;
        box.plain[2] += p.blue;
      }
    }
    fx::Pixel8 *dst = out.row(static_cast<std::int32_t>(oy));
    for (std::int64_t ox = 0; ox < outW; ++ox) {
      const BoxSums &box = sums[static_cast<std::size_t>(ox)];
      fx::Pixel8 &p = dst[ox];
      p.alpha = roundedRatio(box.alpha, box.count);
      // Colour weighted by coverage, so transparent pixels add none of their
      // (usually black) colour; a box with no coverage at all keeps the plain
      // average.
      const bool covered = box.alpha > 0;
      const std::int64_t den = covered ? box.alpha : box.count;
      const std::int64_t *num = covered ? box.weighted : box.plain;
      p.red = roundedRatio(num[0], den);
      p.green = roundedRatio(num[1], den);
      p.blue = roundedRatio(num[2], den);
    }
  }
  return out;
}

}  // namespace refhost
