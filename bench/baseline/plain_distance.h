// A plain linear-time exact distance transform, to time the host's border
// pass against: the textbook lower envelope of parabolas in doubles, first
// down every column, then along every row, one thread, no vectors. Large
// finite values stand for "no feature", as that formulation usually has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace fwbench {

inline constexpr double kPlainFar = 1e20;

// d[i] = min over q of (i - q)^2 + f[q], for i in 0 .. n - 1. v and z are
// scratch of at least n and n + 1 entries.
inline void plainEnvelope1d(const double *f, std::int32_t n, double *d, std::int32_t *v,
                            double *z) {
  std::int32_t k = 0;
  v[0] = 0;
  z[0] = -std::numeric_limits<double>::infinity();
  z[1] = std::numeric_limits<double>::infinity();
  for (std::int32_t q = 1; q < n; ++q) {
    // Where parabola q meets parabola v[k].
    const auto meet = [&] {
      const auto dq = static_cast<double>(q);
      const auto dv = static_cast<double>(v[k]);
      return ((f[q] + dq * dq) - (f[v[k]] + dv * dv)) / (2.0 * dq - 2.0 * dv);
    };
    // z[0] is -infinity and every s finite, so k never drops below 0.
    double s = meet();
    while (s <= z[k]) {
      --k;
      s = meet();
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = std::numeric_limits<double>::infinity();
  }
  k = 0;
  for (std::int32_t q = 0; q < n; ++q) {
    while (z[k + 1] < static_cast<double>(q)) ++k;
    const auto dx = static_cast<double>(q - v[k]);
    d[q] = dx * dx + f[v[k]];
  }
}

// Squared distance from every pixel to the nearest feature (non-zero byte of
// isFeature, row-major), kPlainFar or more where the grid has none.
inline std::vector<double> plainDistanceTransform(const std::vector<std::uint8_t> &isFeature,
                                                  std::int32_t width, std::int32_t height) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  std::vector<double> grid(w * h);
  for (std::size_t i = 0; i < w * h; ++i) grid[i] = isFeature[i] != 0 ? 0.0 : kPlainFar;
  const std::size_t longest = w > h ? w : h;
  std::vector<double> f(longest);
  std::vector<double> d(longest);
  std::vector<std::int32_t> v(longest);
  std::vector<double> z(longest + 1);
  for (std::size_t x = 0; x < w; ++x) {
    for (std::size_t y = 0; y < h; ++y) f[y] = grid[y * w + x];
    plainEnvelope1d(f.data(), height, d.data(), v.data(), z.data());
    for (std::size_t y = 0; y < h; ++y) grid[y * w + x] = d[y];
  }
  for (std::size_t y = 0; y < h; ++y) {
    plainEnvelope1d(grid.data() + y * w, width, d.data(), v.data(), z.data());
    for (std::size_t x = 0; x < w; ++x) grid[y * w + x] = d[x];
  }
  return grid;
}

}  // namespace fwbench
