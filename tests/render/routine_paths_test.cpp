// Every pixel routine is compiled for two instruction sets; the lattice's
// flag picks one. Both must write the same bytes for any pixel, context and
// lattice, and the branch-free byte store must match the two byte helpers
// it stands in for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "host/services.h"
#include "host/types.h"
#include "render/context_block.h"
#include "render/edge_context.h"
#include "render/edge_rules.h"
#include "render/lattice.h"
#include "render/numeric.h"
#include "render/pixel_routines.h"
#include "render/sampler_dispatch.h"
#include "render/sampling.h"
#include "render/walk_paths.h"
#include "render/walk_tables.h"

namespace {

using fraywick::EdgeContext;
using fx::Pixel8;

struct Routine {
  const char *name;
  fx::PixelRoutine fn;
};

constexpr Routine kRoutines[] = {
    {"Roughen", fraywick::pixelRoughen},
    {"Roughen Color", fraywick::pixelRoughenColor},
    {"Cut", fraywick::pixelCut},
    {"Spiky", fraywick::pixelSpiky},
    {"Rusty", fraywick::pixelRusty},
    {"Rusty Color", fraywick::pixelRustyColor},
    {"Photocopy", fraywick::pixelPhotocopy},
    {"Photocopy Color", fraywick::pixelPhotocopyColor},
};

std::uint32_t packed(const Pixel8 &p) {
  std::uint32_t u = 0;
  std::memcpy(&u, &p, sizeof(u));
  return u;
}

std::uint8_t randomByte(std::uint32_t &s) {
  fraywick::lcgNext(s);
  // Alphas 0 and 255 often, so every exit is taken too.
  const std::uint32_t r = (s >> 16) & 0xFFu;
  if (r < 24) return 0;
  if (r < 48) return 255;
  return static_cast<std::uint8_t>(s >> 24);
}

struct PathCase {
  std::int32_t octaves;
  double phase;  // both phases; large ones send later octaves out of range
  double freq;
  double influence;
  double gain;
};

// Octave counts on both sides of every group boundary a walk could use,
// starts near the origin, far enough that late octaves leave the int32
// range, and beyond it; and settings whose values leave the byte range or
// turn to NaN before the colour mixes, which the two paths clamp apart.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const PathCase kCases[] = {
    {-1, 7943.17, 0.625, 1.0, 11.0}, {0, 7943.17, 0.625, 1.0, 11.0},
    {1, 7943.17, 0.625, 1.0, 11.0},  {2, 7943.17, 0.625, 1.0, 11.0},
    {3, -51.5, 0.0391, 0.4, 3.0},    {5, 7943.17, 0.625, 0.7, 11.0},
    {10, 7943.17, 0.625, 1.0, 11.0}, {10, 1.5e6, 0.625, 1.0, 11.0},
    {13, 9731.73, 1.9, 0.25, 40.0},  {30, 12.25, 0.625, 1.0, 11.0},
    {2, 3.0e9, 0.625, 1.0, 11.0},    {4, -2147483000.0, 1.0, 1.0, 11.0},
    {10, 0.0, 0.0, 1.0, 0.0},        {2, 7943.17, 0.625, kNaN, 11.0},
    {2, 7943.17, 0.625, 1.0, kInf},  {2, 7943.17, 0.625, 1.0, -kInf},
    {2, 7943.17, 0.625, -3.0, 1e6},
};

TEST(ExactRoutinePaths, BaselineAndWidePathsWriteTheSameBytes) {
  if (!fraywick::cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor: one path only";
  auto ctx = std::make_unique<EdgeContext>();
  fraywick::buildLattice(0, fraywick::kQuarterTurn, 2123366400, 0.0, ctx->lattice);
  ctx->bias = 0.5 - 0.5 / 11.0;
  ctx->edgeColor = Pixel8{7, 90, 250, 3};
  std::uint32_t s = 20251223u;
  for (const PathCase &setup : kCases) {
    ctx->octaves = setup.octaves;
    ctx->phaseX = setup.phase;
    ctx->phaseY = setup.phase * 0.75;
    ctx->freqX = setup.freq;
    ctx->freqY = setup.freq * 1.25;
    ctx->influence = setup.influence;
    ctx->gain = setup.gain;
    for (const Routine &r : kRoutines) {
      int mismatches = 0;
      for (int n = 0; n < 2000; ++n) {
        const Pixel8 in{randomByte(s), randomByte(s), randomByte(s), randomByte(s)};
        const Pixel8 out{randomByte(s), randomByte(s), randomByte(s), randomByte(s)};
        fraywick::lcgNext(s);
        const auto x = static_cast<std::int32_t>(s >> 20) - 600;
        fraywick::lcgNext(s);
        const auto y = static_cast<std::int32_t>(s >> 21) - 300;
        Pixel8 wide = out;
        Pixel8 base = out;
        ctx->lattice.avx2Ready = true;
        EXPECT_EQ(r.fn(ctx.get(), x, y, &in, &wide), 0);
        ctx->lattice.avx2Ready = false;
        EXPECT_EQ(r.fn(ctx.get(), x, y, &in, &base), 0);
        if (packed(wide) != packed(base)) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0) << r.name << ", " << setup.octaves << " octaves, phase "
                               << setup.phase;
    }
  }
}

// The routines over a context with the walk tables against the same context
// without them, on both paths: every pixel of a small frame, the pixels just
// outside it (which the tables do not hold) and far ones. Each routine also
// gets tables of the other walk form, which it must not read.
TEST(ExactRoutinePaths, WalkTablesWriteTheSameBytesAsTheUntabledWalk) {
  constexpr std::int32_t kWidth = 29;
  constexpr std::int32_t kHeight = 17;
  const bool wide = fraywick::cpuHasAvx2();
  std::uint32_t s = 4711u;
  for (const PathCase &setup : kCases) {
    for (const fraywick::WalkForm form :
         {fraywick::WalkForm::Bicubic, fraywick::WalkForm::Bilinear}) {
      fraywick::ContextBlock tabled =
          fraywick::allocateContext(form, kWidth, kHeight, setup.octaves);
      ASSERT_NE(tabled, nullptr);
      EdgeContext &ctx = *tabled;
      fraywick::buildLattice(0, fraywick::kQuarterTurn, 2123366400, 0.0, ctx.lattice);
      ctx.bias = 0.5 - 0.5 / 11.0;
      ctx.edgeColor = Pixel8{7, 90, 250, 3};
      ctx.octaves = setup.octaves;
      ctx.phaseX = setup.phase;
      ctx.phaseY = setup.phase * 0.75;
      ctx.freqX = setup.freq;
      ctx.freqY = setup.freq * 1.25;
      ctx.influence = setup.influence;
      ctx.gain = setup.gain;
      fraywick::buildWalkTables(ctx);
      // Tables exist for every case that walks at least one octave.
      ASSERT_EQ(ctx.tables.width, setup.octaves >= 1 ? kWidth : 0);
      auto untabled = std::make_unique<EdgeContext>(ctx);
      untabled->tables = fraywick::WalkTables{};
      std::vector<std::pair<std::int32_t, std::int32_t>> pixels;
      for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) pixels.emplace_back(x, y);
      }
      for (const std::int32_t edge : {-1, kWidth, 1 << 20}) {
        pixels.emplace_back(edge, 3);
        pixels.emplace_back(3, edge == kWidth ? kHeight : edge);
      }
      for (const Routine &r : kRoutines) {
        int mismatches = 0;
        for (const auto &[x, y] : pixels) {
          // Alphas strictly between 0 and 255 half the time, so most pixels walk.
          Pixel8 in{randomByte(s), randomByte(s), randomByte(s), randomByte(s)};
          Pixel8 out{randomByte(s), randomByte(s), randomByte(s), randomByte(s)};
          if ((x + y) % 2 == 0) {
            in.alpha = static_cast<std::uint8_t>(1 + (s >> 24) % 254);
            out.alpha = static_cast<std::uint8_t>(1 + (s >> 16) % 254);
          }
          for (const bool avx2 : {false, true}) {
            if (avx2 && !wide) continue;
            ctx.lattice.avx2Ready = avx2;
            untabled->lattice.avx2Ready = avx2;
            Pixel8 a = out;
            Pixel8 b = out;
            EXPECT_EQ(r.fn(&ctx, x, y, &in, &a), 0);
            EXPECT_EQ(r.fn(untabled.get(), x, y, &in, &b), 0);
            if (packed(a) != packed(b)) ++mismatches;
          }
        }
        EXPECT_EQ(mismatches, 0) << r.name << ", " << setup.octaves << " octaves, phase "
                                 << setup.phase << ", bilinear tables "
                                 << (form == fraywick::WalkForm::Bilinear);
      }
    }
  }
}

// The Rusty types' capped alpha against their pick by the noise, on both
// paths, with and without the walk tables, over the gains the cap admits
// (its bounds included) and over lattices with infinite, NaN and huge
// entries, whose excesses become infinite or NaN; and the gains it must
// refuse.
TEST(ExactRoutinePaths, RustyCapWritesTheBytesOfThePick) {
  for (const double g : {0.0, -0.0, -1.0, 9.9e-301, 1.1e300, kInf, -kInf, kNaN}) {
    EXPECT_FALSE(fraywick::rustyCapFits(g)) << g;
  }
  constexpr std::int32_t kWidth = 23;
  constexpr std::int32_t kHeight = 11;
  const bool wide = fraywick::cpuHasAvx2();
  const Routine rusty[] = {{"Rusty", fraywick::pixelRusty},
                           {"Rusty Color", fraywick::pixelRustyColor}};
  std::uint32_t s = 8086u;
  int kept = 0;
  int rusted = 0;
  for (const bool odd : {false, true}) {
    for (const double gain : {1e-300, 1e-12, 0.5, 1.0, 11.0, 40.0, 1e6, 1e300}) {
      ASSERT_TRUE(fraywick::rustyCapFits(gain)) << gain;
      fraywick::ContextBlock block =
          fraywick::allocateContext(fraywick::WalkForm::Bilinear, kWidth, kHeight, 3);
      ASSERT_NE(block, nullptr);
      EdgeContext &ctx = *block;
      fraywick::buildLattice(0, fraywick::kQuarterTurn, 2123366400, 0.0, ctx.lattice);
      if (odd) {
        const double odds[] = {kInf, -kInf, kNaN, 1e308, -1e308};
        for (std::size_t k = 0; k < std::size(ctx.lattice.v); k += 5) {
          ctx.lattice.v[k] = odds[(k / 5) % std::size(odds)];
        }
        ctx.lattice.finiteSamples = false;
      }
      ctx.octaves = 3;
      ctx.phaseX = 7943.17;
      ctx.phaseY = 5957.4;
      ctx.freqX = 0.625;
      ctx.freqY = 0.78;
      ctx.influence = gain < 1.0 ? 1.0 : 0.6;
      ctx.gain = gain;
      ctx.edgeColor = Pixel8{7, 90, 250, 3};
      fraywick::buildWalkTables(ctx);
      auto untabled = std::make_unique<EdgeContext>(ctx);
      untabled->tables = fraywick::WalkTables{};
      for (const Routine &r : rusty) {
        for (EdgeContext *c : {&ctx, untabled.get()}) {
          int mismatches = 0;
          for (std::int32_t y = -1; y <= kHeight; ++y) {
            for (std::int32_t x = -1; x <= kWidth; ++x) {
              const Pixel8 in{static_cast<std::uint8_t>(1 + randomByte(s) % 255), randomByte(s),
                              randomByte(s), randomByte(s)};
              const Pixel8 out{static_cast<std::uint8_t>(1 + randomByte(s) % 254), 0, 0, 0};
              for (const bool avx2 : {false, true}) {
                if (avx2 && !wide) continue;
                c->lattice.avx2Ready = avx2;
                Pixel8 capped = out;
                Pixel8 picked = out;
                c->rustByCap = true;
                EXPECT_EQ(r.fn(c, x, y, &in, &capped), 0);
                c->rustByCap = false;
                EXPECT_EQ(r.fn(c, x, y, &in, &picked), 0);
                if (packed(capped) != packed(picked)) ++mismatches;
                ++(picked.alpha == in.alpha ? kept : rusted);
              }
            }
          }
          EXPECT_EQ(mismatches, 0) << r.name << ", gain " << gain << (odd ? ", odd lattice" : "")
                                   << (c == &ctx ? ", tabled" : ", untabled");
        }
      }
    }
  }
  // Both outcomes of the pick were met.
  EXPECT_GT(kept, 2000);
  EXPECT_GT(rusted, 2000);
}

std::uint64_t bitsOf(double v) {
  std::uint64_t u = 0;
  std::memcpy(&u, &v, sizeof(u));
  return u;
}

// Each path's walks against the plain loop over the plain samplers, bit for
// bit: starts from which every octave stays in the int32 range (the loops
// without a range test) and starts from which late octaves leave it.
TEST(ExactRoutinePaths, WalksOfBothPathsMatchThePlainLoop) {
  auto lattice = std::make_unique<fraywick::Lattice>();
  fraywick::buildLattice(0, fraywick::kQuarterTurn, 2123366400, 0.0, *lattice);
  const auto plainBicubic = [](double x, double y, const fraywick::Lattice &l) {
    return fraywick::sampleBicubicReference(x, y, l);
  };
  const auto plainBilinear = [](double x, double y, const fraywick::Lattice &l) {
    return fraywick::sampleBilinearReference(x, y, l);
  };
  const bool wide = fraywick::cpuHasAvx2();
  lattice->avx2Ready = wide;
  std::uint32_t s = 99u;
  int mismatches = 0;
  for (int n = 0; n < 6000; ++n) {
    const double reach = n % 3 == 0 ? 40.0 : (n % 3 == 1 ? 3e6 : 1.5e8);
    const fraywick::WalkPoint start{fraywick::lcgSigned(s) * reach, fraywick::lcgSigned(s) * reach};
    const std::int32_t octaves = n % 33 - 1;
    const double v0 = fraywick::lcgSigned(s);
    const fraywick::MidBandRule mid{};
    const fraywick::SumRule sum{};
    const double cubic = fraywick::octaveWalk(start, octaves, *lattice, 1.0, v0, plainBicubic, mid);
    const double linear =
        fraywick::octaveWalk(start, octaves, *lattice, 0.3, v0, plainBilinear, sum);
    if (bitsOf(fraywick::BasePath::walkBicubic(start, octaves, *lattice, 1.0, v0, mid)) !=
        bitsOf(cubic)) {
      ++mismatches;
    }
    if (bitsOf(fraywick::BasePath::walkBilinear(start, octaves, *lattice, 0.3, v0, sum)) !=
        bitsOf(linear)) {
      ++mismatches;
    }
#if defined(__x86_64__)
    if (wide) {
      if (bitsOf(fraywick::WidePath::walkBicubic(start, octaves, *lattice, 1.0, v0, mid)) !=
          bitsOf(cubic)) {
        ++mismatches;
      }
      if (bitsOf(fraywick::WidePath::walkBilinear(start, octaves, *lattice, 0.3, v0, sum)) !=
          bitsOf(linear)) {
        ++mismatches;
      }
    }
#endif
  }
  EXPECT_EQ(mismatches, 0);
}

// The wide colour mix against the scalar one over the weights the routines
// give it (within [0, 1], the pair summing to about 1, and NaN from a NaN
// noise value), and over larger and negative ones whose lanes stay below
// 2^31: every byte the same, and the second pixel's alpha kept.
TEST(ExactRoutinePaths, WideColourMixMatchesTheScalarMix) {
#if defined(__x86_64__)
  if (!fraywick::cpuHasAvx2()) GTEST_SKIP() << "no AVX2 on this processor: one path only";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> weights = {nan,
                                 -nan,
                                 0.0,
                                 -0.0,
                                 5e-324,
                                 0.5,
                                 1.0,
                                 std::nextafter(1.0, 0.0),
                                 std::nextafter(1.0, 2.0),
                                 std::nextafter(0.0, 1.0),
                                 1.0 / 127.0,
                                 0.007874015748,
                                 -1.0,
                                 -64.0,
                                 2.5,
                                 64.0,
                                 -4e6,
                                 4e6};
  std::uint32_t s = 4242u;
  for (int n = 0; n < 400; ++n) weights.push_back((fraywick::lcgSigned(s) + 1.0) * 0.5);
  int mismatches = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const double w = weights[i];
    // The routines' pairs (w, 1 - w) and a second weight of its own.
    for (const double other : {1.0 - w, weights[(i * 7 + 3) % weights.size()]}) {
      for (int n = 0; n < 64; ++n) {
        const Pixel8 p{randomByte(s), randomByte(s), randomByte(s), randomByte(s)};
        const Pixel8 q{randomByte(s), randomByte(s), randomByte(s), randomByte(s)};
        if (packed(fraywick::WidePath::mixColor(p, w, q, other)) !=
            packed(fraywick::mixColor(p, w, q, other))) {
          ++mismatches;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
#else
  GTEST_SKIP() << "one path only";
#endif
}

TEST(ExactRoutinePaths, StoreByteMatchesClampAndTruncation) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> values = {nan,
                                -nan,
                                inf,
                                -inf,
                                -1e300,
                                -256.0,
                                -1.0,
                                -0.5,
                                -0.0,
                                0.0,
                                5e-324,
                                0.5,
                                1.0,
                                127.999,
                                254.9,
                                255.0,
                                255.5,
                                256.0,
                                300.0,
                                1e300,
                                2147483648.0,
                                std::nextafter(255.0, 0.0),
                                std::nextafter(255.0, 300.0),
                                std::nextafter(0.0, -1.0),
                                std::nextafter(256.0, 0.0)};
  std::uint32_t s = 77u;
  for (int n = 0; n < 20000; ++n) values.push_back(fraywick::lcgSigned(s) * 300.0 + 130.0);
  for (const double v : values) {
    EXPECT_EQ(fraywick::storeByte(v), fraywick::clampToByte(v)) << v;
    EXPECT_EQ(fraywick::storeByte(v), fraywick::truncToByte(v)) << v;
  }
  // The alpha stored over a pixel's colour against the plain store.
  std::uint32_t colourSeed = 5u;
  for (const double v : values) {
    const Pixel8 p{randomByte(colourSeed), randomByte(colourSeed), randomByte(colourSeed),
                   randomByte(colourSeed)};
    const Pixel8 want{fraywick::clampToByte(v), p.red, p.green, p.blue};
    ASSERT_EQ(packed(fraywick::withStoredAlpha(p, v)), packed(want)) << v;
  }
  // The capped store against the cap applied after the plain store, for
  // every cap; the values include each cap itself and its neighbours.
  for (int cap = 0; cap <= 255; ++cap) {
    const auto c = static_cast<std::uint8_t>(cap);
    std::vector<double> near = {static_cast<double>(cap), std::nextafter(cap, -1.0),
                                std::nextafter(cap, 300.0), cap + 0.5, cap - 0.5};
    for (const double v : values) near.push_back(v);
    for (const double v : near) {
      const std::uint8_t plain = fraywick::clampToByte(v);
      ASSERT_EQ(fraywick::storeByteAtMost(v, c), plain < c ? plain : c) << v << " cap " << cap;
    }
  }
}

}  // namespace
