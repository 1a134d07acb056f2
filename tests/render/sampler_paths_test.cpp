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
#include "render/octave_walk.h"
#include "render/sampler_dispatch.h"
#include "render/sampling.h"
#include "render/walk_paths.h"
#include "render/walk_tables.h"

namespace fraywick {
namespace {

// Runs each sampler form and the plain reference sampler over the same points and lattices and
// compares the results as raw 64-bit patterns, so a difference in the last bit fails. Tests wrap a
// form in a callable taking x, y and a lattice, and expectSameBits feeds it fresh points and
// lattices on each call. The lattice's avx2Ready flag is what steers the dispatching samplers, so
// it must be set before the first sample. The walk tests make the same comparison on octaveWalk,
// where one octave's value feeds the next.
struct Point {
  double x;
  double y;
};

// Random points at several magnitudes, both signs, plus the awkward ones.
std::vector<Point> testPoints() {
  std::vector<Point> points;
  std::uint32_t s = 77u;
  // 2.1e9 lies just under the int32 limit of 2147483647 and 1e12 far beyond it, so cells near the
  // limit and outside it are both sampled.
  const double scales[] = {1.0, 64.0, 2000.0, 1e6, 2.1e9, 1e12};
  for (const double scale : scales) {
    for (int n = 0; n < 20000; ++n) {
      // The second draw adds steps finer than one draw gives: at scale 64 its weight is 64 /
      // 16384, about 0.0039.
      const double x = (lcgSigned(s) + lcgSigned(s) / 16384.0) * scale;
      const double y = (lcgSigned(s) + lcgSigned(s) / 16384.0) * scale;
      points.push_back(Point{x, y});
    }
  }
  const double inf = std::numeric_limits<double>::infinity();
  // These sit where flooring or cell arithmetic changes. Just below zero, x - floor(x) rounds to
  // exactly 1.0; 2147483647.5 floors to the last int32 cell, whose right neighbour no longer fits;
  // -2147483647.25 floors to the lowest cell, while -2147483648.5 floors below it.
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
  // Pairing all 17 values with each other gives 289 points, so an awkward coordinate on one axis
  // also meets ordinary ones on the other.
  for (const double a : special) {
    for (const double b : special) points.push_back(Point{a, b});
  }
  return points;
}

std::vector<std::unique_ptr<Lattice>> testLattices() {
  std::vector<std::unique_ptr<Lattice>> lattices;
  // Zero, a negative key off the quarter-turn grid and a positive whole multiple; entry n is used
  // with fraction n, so both arrays must keep at least as many entries as the loop counts.
  const std::int32_t keys[] = {0, -3 * kQuarterTurn - 777, 123 * kQuarterTurn};
  const double fractions[] = {0.0, 0.25, 0.875};
  for (int n = 0; n < 3; ++n) {
    auto l = std::make_unique<Lattice>();
    buildLattice(keys[n], kQuarterTurn, 2123366400, fractions[n], *l);
    lattices.push_back(std::move(l));
  }
  return lattices;
}

// Comparing with == would accept -0.0 for 0.0 and reject a NaN against itself; the bit pattern
// separates the zeros and lets equal NaNs match.
std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

double plainBicubic(double x, double y, const Lattice &l) {
  return sampleBicubicReference(x, y, l);
}
double plainBilinear(double x, double y, const Lattice &l) {
  return sampleBilinearReference(x, y, l);
}

// Passing true for avx2Ready requires a processor with AVX2, which callers check first; this
// function does not.
template <class Fast, class Plain>
void expectSameBits(Fast fast, Plain plain, const char *name, bool avx2Ready) {
  const std::vector<Point> points = testPoints();
  for (const auto &l : testLattices()) {
    // Replaces the flag buildLattice recorded, so the caller and not the processor picks the path.
    l->avx2Ready = avx2Ready;
    int mismatches = 0;
    for (const Point &p : points) {
      const double ref = plain(p.x, p.y, *l);
      const double got = fast(p.x, p.y, *l);
      // The count rises only when the bits differ, and it keeps rising after the fifth message:
      // seven mismatches print five points, and the check after the loop still reports seven.
      if (bits(ref) != bits(got) && ++mismatches <= 5) {
        ADD_FAILURE() << name << " at (" << p.x << ", " << p.y << "): " << got << " vs " << ref;
      }
    }
    EXPECT_EQ(mismatches, 0) << name;
  }
}

TEST(ExactSamplerPaths, DispatchedBilinearMatchesPlainForm) {
  const auto dispatched = [](double x, double y, const Lattice &l) {
    return sampleBilinear(x, y, l);
  };
  expectSameBits(dispatched, plainBilinear, "sampleBilinear", false);
}

TEST(ExactSamplerPaths, DispatchedBicubicMatchesPlainForm) {
  const auto dispatched = [](double x, double y, const Lattice &l) {
    return sampleBicubic(x, y, l);
  };
  // False forces the baseline path even where buildLattice has turned the AVX2 one on.
  expectSameBits(dispatched, plainBicubic, "sampleBicubic, baseline path", false);
  if (cpuHasAvx2()) expectSameBits(dispatched, plainBicubic, "sampleBicubic, AVX2 path", true);
}

#if defined(__SSE2__)
TEST(ExactSamplerPaths, Sse2BicubicMatchesPlainForm) {
  expectSameBits([](double x, double y, const Lattice &l) { return sampleBicubicSse2(x, y, l); },
                 plainBicubic, "sampleBicubicSse2", false);
}

TEST(ExactSamplerPaths, Sse2BilinearMatchesPlainForm) {
  expectSameBits([](double x, double y, const Lattice &l) { return sampleBilinearSse2(x, y, l); },
                 plainBilinear, "sampleBilinearSse2", false);
}
#endif

#if defined(__x86_64__)
// The module asks the processor itself, with fewer queries than the
// compiler's runtime makes; both must agree on whether the wide path runs.
TEST(SamplerDispatch, FindsAvx2AsTheCompilerRuntimeDoes) {
  EXPECT_EQ(cpuHasAvx2(), __builtin_cpu_supports("avx2") != 0);
}

TEST(ExactSamplerPaths, Avx2BicubicMatchesPlainForm) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  // _mm_set_pd takes the high lane first, so x lands in the low lane and y in the high one.
  expectSameBits([](double x, double y,
                    const Lattice &l) { return sampleBicubicAvx2Call(_mm_set_pd(y, x), l); },
                 plainBicubic, "sampleBicubicAvx2", true);
}
#endif

// The samplers from walk-table entries, each of its forms, at every test
// point: the entries of the point's two coordinates must reproduce the
// plain samplers' bits, beyond the int32 range and at NaN too.
TEST(ExactSamplerPaths, SamplersFromTableEntriesMatchPlainForms) {
  // Turns a form that takes two axis entries into the x, y callable expectSameBits needs. The flag
  // is false for x and true for y because columns and rows are keyed differently, so the two
  // entries cannot be swapped. The form is captured by value, as the returned lambda outlives the
  // parameter.
  const auto cubic = [](auto form) {
    return [form](double x, double y, const Lattice &l) {
      return form(cubicAxisAt(x, false), cubicAxisAt(y, true), l);
    };
  };
  const auto linear = [](auto form) {
    return [form](double x, double y, const Lattice &l) {
      return form(linearAxisAt(x, false), linearAxisAt(y, true), l);
    };
  };
  expectSameBits(cubic([](const CubicAxis &ax, const CubicAxis &ay, const Lattice &l) {
                   return bicubicFromAxesReference(ax, ay, l);
                 }),
                 plainBicubic, "bicubicFromAxesReference", false);
  expectSameBits(linear([](const LinearAxis &ax, const LinearAxis &ay, const Lattice &l) {
                   return bilinearFromAxesReference(ax, ay, l);
                 }),
                 plainBilinear, "bilinearFromAxesReference", false);
#if defined(__SSE2__)
  expectSameBits(cubic([](const CubicAxis &ax, const CubicAxis &ay, const Lattice &l) {
                   return bicubicSse2FromAxes(ax, ay, l);
                 }),
                 plainBicubic, "bicubicSse2FromAxes", false);
  expectSameBits(linear([](const LinearAxis &ax, const LinearAxis &ay, const Lattice &l) {
                   return bilinearSse2FromAxes(ax, ay, l);
                 }),
                 plainBilinear, "bilinearSse2FromAxes", false);
#endif
#if defined(__x86_64__)
  if (cpuHasAvx2()) {
    expectSameBits(cubic([](const CubicAxis &ax, const CubicAxis &ay, const Lattice &l) {
                     return bicubicAvx2AxesCall(ax, ay, l);
                   }),
                   plainBicubic, "bicubicAvx2FromAxes", true);
  }
#endif
  // The forms each routine path samples the tables with, in its unrolled
  // walks and in its loop.
  expectSameBits(linear([](const LinearAxis &ax, const LinearAxis &ay, const Lattice &l) {
                   return BasePath::loopBilinearAxes(ax, ay, l);
                 }),
                 plainBilinear, "BasePath::loopBilinearAxes", false);
#if defined(__x86_64__)
  if (cpuHasAvx2()) {
    expectSameBits(linear([](const LinearAxis &ax, const LinearAxis &ay, const Lattice &l) {
                     return WidePath::bilinearAxes(ax, ay, l);
                   }),
                   plainBilinear, "WidePath::bilinearAxes", true);
    expectSameBits(linear([](const LinearAxis &ax, const LinearAxis &ay, const Lattice &l) {
                     return WidePath::loopBilinearAxes(ax, ay, l);
                   }),
                   plainBilinear, "WidePath::loopBilinearAxes", true);
  }
#endif
}

TEST(ExactSamplerPaths, LatticeBuildRecordsTheProcessorPath) {
  auto l = std::make_unique<Lattice>();
  // A lattice that has not been built selects the baseline path; only the build below may turn the
  // flag on.
  EXPECT_FALSE(l->avx2Ready);
  buildLattice(0, kQuarterTurn, 2123366400, 0.0, *l);
  EXPECT_EQ(l->avx2Ready, cpuHasAvx2());
}

// The walk picks its path from the lattice; each must equal the plain loop
// over the plain sampler, octave by octave.
TEST(ExactSamplerPaths, BicubicWalkMatchesPlainLoop) {
  // The step vanishes at v = 0 and at v = 1 or -1 and is largest at one half: v = 0.5 with s = 0.4
  // gives 0.5 + 0.4 * 0.25 = 0.6. Since the result depends on v, a wrong bit in one octave can
  // carry into the later ones.
  const auto midBand = [](double v, double s) {
    return v + s * ((1.0 - std::fabs(v)) * std::fabs(v));
  };
  const auto plain = [](double x, double y, const Lattice &l) {
    return sampleBicubicReference(x, y, l);
  };
  std::vector<bool> paths = {false};
  if (cpuHasAvx2()) paths.push_back(true);
  for (const auto &l : testLattices()) {
    for (const bool wide : paths) {
      l->avx2Ready = wide;
      // Reseeded for each path, so both walk the same starts.
      std::uint32_t s = 4242u;
      int mismatches = 0;
      for (int n = 0; n < 3000; ++n) {
        // Small starts, and starts from which later octaves leave the
        // int32 range (those take the checked loop).
        const double reach = n % 3 == 0 ? 40.0 : (n % 3 == 1 ? 3e6 : 1.5e8);
        const WalkPoint start{lcgSigned(s) * reach, lcgSigned(s) * reach};
        // Runs from -1 to 12, so walks with no octave are covered. With the point scaled by -1.77
        // per octave, a start at 1.5e8 reaches about 1.47e9 after four octaves and 2.6e9 after
        // five, past the int32 range.
        const std::int32_t octaves = n % 14 - 1;
        const double v0 = lcgSigned(s);
        const double got = octaveWalk(start, octaves, *l, 1.0, v0, BicubicSampler{}, midBand);
        const double want = octaveWalk(start, octaves, *l, 1.0, v0, plain, midBand);
        if (bits(got) != bits(want)) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0) << (wide ? "AVX2 path" : "baseline path");
    }
  }
}

// The flag stays as buildLattice recorded it, so this walk runs with the processor's own setting.
TEST(ExactSamplerPaths, BilinearWalkMatchesPlainLoop) {
  const auto sum = [](double v, double s) { return v + s; };
  for (const auto &l : testLattices()) {
    std::uint32_t s = 99u;
    int mismatches = 0;
    for (int n = 0; n < 3000; ++n) {
      const double reach = n % 2 == 0 ? 40.0 : 1.5e8;
      const WalkPoint start{lcgSigned(s) * reach, lcgSigned(s) * reach};
      const std::int32_t octaves = n % 14 - 1;
      // Both calls share the start, octave count, rule and first value of 0.125, so only the
      // sampler can make the results differ.
      const double got = octaveWalk(start, octaves, *l, 0.3, 0.125, BilinearSampler{}, sum);
      const double want = octaveWalk(start, octaves, *l, 0.3, 0.125, plainBilinear, sum);
      if (bits(got) != bits(want)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace fraywick
