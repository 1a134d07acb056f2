// Every fast sampler form must give the plain form's bits exactly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "render/lattice.h"
#include "render/numeric.h"
#include "render/sampling.h"

namespace fraywick {
namespace {

struct Point {
  double x;
  double y;
};

// Random points at several magnitudes, both signs, plus the awkward ones.
std::vector<Point> testPoints() {
  std::vector<Point> points;
  std::uint32_t s = 77u;
  const double scales[] = {1.0, 64.0, 2000.0, 1e6, 2.1e9, 1e12};
  for (const double scale : scales) {
    for (int n = 0; n < 20000; ++n) {
      const double x = (lcgSigned(s) + lcgSigned(s) / 16384.0) * scale;
      const double y = (lcgSigned(s) + lcgSigned(s) / 16384.0) * scale;
      points.push_back(Point{x, y});
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  const double special[] = {0.0,
                            -0.0,
                            std::nextafter(0.0, -1.0),
                            std::nextafter(1.0, 0.0),
                            -1.0,
                            63.99999999999999,
                            64.0,
                            -4096.0,
                            2147483647.5,
                            -2147483648.0,
                            -2147483647.25,
                            2147483648.0,
                            -2147483648.5,
                            std::numeric_limits<double>::quiet_NaN(),
                            inf,
                            -inf,
                            1e300};
  for (const double a : special) {
    for (const double b : special) points.push_back(Point{a, b});
  }
  return points;
}

std::vector<std::unique_ptr<Lattice>> testLattices() {
  std::vector<std::unique_ptr<Lattice>> lattices;
  const std::int32_t keys[] = {0, -3 * kQuarterTurn - 777, 123 * kQuarterTurn};
  const double fractions[] = {0.0, 0.25, 0.875};
  for (int n = 0; n < 3; ++n) {
    auto l = std::make_unique<Lattice>();
    buildLattice(keys[n], kQuarterTurn, 2123366400, fractions[n], *l);
    lattices.push_back(std::move(l));
  }
  return lattices;
}

std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

template <class Fast>
void expectSameBits(Fast fast, const char *name) {
  const std::vector<Point> points = testPoints();
  for (const auto &l : testLattices()) {
    int mismatches = 0;
    for (const Point &p : points) {
      const double ref = sampleBicubicReference(p.x, p.y, *l);
      const double got = fast(p.x, p.y, *l);
      if (bits(ref) != bits(got) && ++mismatches <= 5) {
        ADD_FAILURE() << name << " at (" << p.x << ", " << p.y << "): " << got << " vs " << ref;
      }
    }
    EXPECT_EQ(mismatches, 0) << name;
  }
}

TEST(ExactSamplerPaths, DispatchedBicubicMatchesPlainForm) {
  expectSameBits([](double x, double y, const Lattice &l) { return sampleBicubic(x, y, l); },
                 "sampleBicubic");
}

#if defined(__SSE2__)
TEST(ExactSamplerPaths, Sse2BicubicMatchesPlainForm) {
  expectSameBits([](double x, double y, const Lattice &l) { return sampleBicubicSse2(x, y, l); },
                 "sampleBicubicSse2");
}
#endif

}  // namespace
}  // namespace fraywick
