// The walk tables' size, layout and state, and their entries against what
// the walk forms at each octave.
#include "render/walk_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "render/context_block.h"
#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/numeric.h"
#include "render/sampler_cells.h"
#include "render/sampler_dispatch.h"
#include "render/sampling.h"

namespace fraywick {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(WalkTables, SizeCoversEveryColumnAndRowOrIsZero) {
  struct Case {
    WalkForm form;
    std::int32_t width;
    std::int32_t height;
    std::int32_t octaves;
    std::size_t bytes;
  };
  constexpr std::size_t kCopies = kLatticeCopies * 4096 * sizeof(double);
  const Case cases[] = {
      // One byte a row for copiedRows, rounded up to 8.
      {WalkForm::Bicubic, 1920, 1080, 2, 3000 * 2 * sizeof(CubicAxis) + kCopies + 1080},
      {WalkForm::Bilinear, 1920, 1081, 11,
       3001 * (sizeof(CubicAxis) + 11 * sizeof(LinearAxis)) + kCopies + 1088},
      {WalkForm::Bicubic, 1, 1, 1, 2 * sizeof(CubicAxis) + kCopies + 8},
      // No octave, no pixel: nothing to hold.
      {WalkForm::Bicubic, 1920, 1080, 0, 0},
      {WalkForm::Bilinear, 1920, 1080, -5, 0},
      {WalkForm::Bicubic, 0, 1080, 2, 0},
      {WalkForm::Bicubic, 1920, -1, 2, 0},
      // Beyond the cap, even where the product would overflow 32 or 64 bits.
      {WalkForm::Bicubic, 10, kMax, 3, 0},
      {WalkForm::Bilinear, kMax, kMax, kMax, 0},
      {WalkForm::Bicubic, 1, 1, kMax, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.octaves);
    EXPECT_EQ(walkTableBytes(c.form, c.width, c.height, c.octaves), c.bytes);
  }
  EXPECT_LE(walkTableBytes(WalkForm::Bicubic, 16384, 16384, 10), kMaxTableBytes);
}

// Laid out but not filled, the tables hold nothing, so no routine reads
// them; filled, they hold the frame.
TEST(WalkTables, OnlyFilledTablesCoverPixels) {
  ContextBlock ctx = allocateContext(WalkForm::Bicubic, 40, 30, 4);
  ASSERT_NE(ctx, nullptr);
  ctx->octaves = 4;
  EXPECT_EQ(ctx->tables.columns, 40);
  EXPECT_EQ(ctx->tables.rows, 30);
  EXPECT_FALSE(tablesCover(ctx->tables, 0, 0, 4));
  buildWalkTables(*ctx);
  EXPECT_TRUE(tablesCover(ctx->tables, 0, 0, 4));
  EXPECT_TRUE(tablesCover(ctx->tables, 39, 29, 4));
  EXPECT_FALSE(tablesCover(ctx->tables, 40, 0, 4));
  EXPECT_FALSE(tablesCover(ctx->tables, 0, 30, 4));
  EXPECT_FALSE(tablesCover(ctx->tables, -1, 0, 4));
  EXPECT_FALSE(tablesCover(ctx->tables, 0, std::numeric_limits<std::int32_t>::min(), 4));
  // Another octave count than the tables were formed for.
  EXPECT_FALSE(tablesCover(ctx->tables, 0, 0, 3));
  // A frame without tables gets a bare context that never covers a pixel.
  ContextBlock bare = allocateContext(WalkForm::Bicubic, 40, 30, 0);
  ASSERT_NE(bare, nullptr);
  buildWalkTables(*bare);
  EXPECT_EQ(bare->tables.cubicX, nullptr);
  EXPECT_FALSE(tablesCover(bare->tables, 0, 0, 0));
}

std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// Each entry holds what the walk forms at its octave: the point scaled
// by -1.77 once per octave from the pixel's start, its cell's keys and the
// blend weights of its fraction.
TEST(ExactWalkTables, EntriesHoldEachOctavesCellsAndWeights) {
  for (const WalkForm form : {WalkForm::Bicubic, WalkForm::Bilinear}) {
    const std::int32_t octaves = 12;
    ContextBlock ctx = allocateContext(form, 7, 5, octaves);
    ASSERT_NE(ctx, nullptr);
    ctx->octaves = octaves;
    ctx->phaseX = 1.0e6 + 0.3;  // late octaves pass the int32 range
    ctx->phaseY = -75.25;
    ctx->freqX = 0.61;
    ctx->freqY = 1.7;
    buildWalkTables(*ctx);
    const WalkTables &t = ctx->tables;
    for (const bool rows : {false, true}) {
      for (std::int32_t n = 0; n < (rows ? 5 : 7); ++n) {
        SCOPED_TRACE(testing::Message() << (rows ? "row " : "column ") << n);
        const double start = rows ? ctx->phaseY - static_cast<double>(n) * ctx->freqY
                                  : ctx->phaseX - static_cast<double>(n) * ctx->freqX;
        const auto key = [rows](std::uint32_t c) { return rows ? rowKey(c) : columnKey(c); };
        double p = start;
        if (form == WalkForm::Bilinear) {
          const CubicAxis &e = (rows ? t.cubicY : t.cubicX)[n];
          const CellSplit s = splitCell(p);
          EXPECT_EQ(e.key[1], key(static_cast<std::uint32_t>(s.cell)));
          EXPECT_EQ(bits(e.w[3]), bits((s.frac * s.frac) * s.frac));
        }
        for (std::int32_t k = 0; k < octaves; ++k) {
          p = p * -1.77;
          const CellSplit s = splitCell(p);
          const auto c = static_cast<std::uint32_t>(s.cell);
          if (form == WalkForm::Bicubic) {
            const CubicAxis &e = (rows ? t.cubicY : t.cubicX)[n * octaves + k];
            const BlendWeights w = bsplineWeights(s.frac);
            EXPECT_EQ(e.key[0], key(c - 1u));
            EXPECT_EQ(e.key[3], key(c + 2u));
            EXPECT_EQ(bits(e.w[0]), bits(w.w0));
            EXPECT_EQ(bits(e.w[2]), bits(w.w2));
          } else {
            const LinearAxis &e = (rows ? t.linearY : t.linearX)[n * octaves + k];
            EXPECT_EQ(e.key[0], key(c));
            EXPECT_EQ(e.key[1], key(c + 1u));
            EXPECT_EQ(bits(e.frac), bits(s.frac));
            EXPECT_EQ(bits(e.rest), bits(1.0 - s.frac));
          }
        }
      }
    }
  }
}

// With AVX2 the entries of both forms are formed four columns or rows at
// once; they must hold the very bytes of the one-by-one fill: for a
// render's points, for groups with a point that leaves the int32 range
// (which fall back) beside groups that stay in it, for negative cells and
// -0.0, for NaN points, and for the coordinates after the last whole group.
TEST(ExactWalkTables, FourAtATimeFillWritesTheOneByOneBytes) {
  if (!cpuHasAvx2()) GTEST_SKIP() << "the processor has no AVX2";
  struct Case {
    std::int32_t width, height, octaves;
    double phaseX, phaseY, freqX, freqY;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {1923, 1081, 10, 1923 * 0.5 * 0.037 + 7913.17, 1081 * 0.5 * 0.037 + 9711.73, 0.037, 0.037},
      // Columns 0 and 1 leave the range at the 16th octave, the rest not.
      {11, 6, 16, 3.0e5, 1.0, 5.0e4, 0.5},
      {9, 7, 3, 0.5, -0.5, 0.25, 0.125},
      {13, 5, 2, nan, 1.0, 1.0, nan},
  };
  for (const WalkForm form : {WalkForm::Bicubic, WalkForm::Bilinear}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << (form == WalkForm::Bicubic ? "bicubic " : "bilinear ")
                                      << c.width << " x " << c.height << ", " << c.octaves);
      ContextBlock fills[2];
      for (int avx2 = 0; avx2 < 2; ++avx2) {
        ContextBlock &ctx = fills[avx2];
        ctx = allocateContext(form, c.width, c.height, c.octaves);
        ASSERT_NE(ctx, nullptr);
        ASSERT_NE(ctx->tables.cubicX, nullptr);
        ctx->lattice.avx2Ready = avx2 == 1;
        ctx->octaves = c.octaves;
        ctx->phaseX = c.phaseX;
        ctx->phaseY = c.phaseY;
        ctx->freqX = c.freqX;
        ctx->freqY = c.freqY;
        buildWalkTables(*ctx);
      }
      const WalkTables &one = fills[0]->tables;
      const WalkTables &four = fills[1]->tables;
      // The y entries follow the x entries.
      const auto coords = static_cast<std::size_t>(c.width + c.height);
      EXPECT_EQ(std::memcmp(one.cubicX, four.cubicX,
                            coords * static_cast<std::size_t>(one.cubicPer) * sizeof(CubicAxis)),
                0);
      if (form == WalkForm::Bilinear) {
        EXPECT_EQ(
            std::memcmp(one.linearX, four.linearX,
                        coords * static_cast<std::size_t>(one.linearPer) * sizeof(LinearAxis)),
            0);
      }
      EXPECT_EQ(one.copyOctaves, four.copyOctaves);
      EXPECT_EQ(std::memcmp(one.copiedRows, four.copiedRows, static_cast<std::size_t>(c.height)),
                0);
    }
  }
}

// A context over `lattice` whose frequencies and phases are those a render
// at the default Scale sets (offset from the origin), its tables built; null
// if the block could not be had.
ContextBlock tabledContext(WalkForm form, std::int32_t width, std::int32_t height,
                           std::int32_t octaves, const Lattice &lattice) {
  ContextBlock ctx = allocateContext(form, width, height, octaves);
  if (!ctx) return ctx;
  ctx->lattice = lattice;
  ctx->octaves = octaves;
  ctx->freqX = 40.0 / height;
  ctx->freqY = 40.0 / height;
  ctx->phaseX = width * 0.5 * ctx->freqX + 7913.17;
  ctx->phaseY = height * 0.5 * ctx->freqY + 9711.73;
  buildWalkTables(*ctx);
  return ctx;
}

// How many of the paths that read the copies (plain arithmetic, SSE2, and
// AVX2 where the lattice says the processor has it) give other bits than
// the sample from the keys.
int copyPathMismatches(const CubicAxis &ax, const CubicAxis &ay, const double *copies,
                       const Lattice &lattice) {
  const double keyed = bicubicFromAxesReference(ax, ay, lattice);
  int mismatches = 0;
  if (bits(bicubicFromCopiesReference(ax, ay, copies)) != bits(keyed)) ++mismatches;
#if defined(__SSE2__)
  if (bits(bicubicSse2FromCopies(ax, ay, copies)) != bits(keyed)) ++mismatches;
#endif
#if defined(__x86_64__)
  if (lattice.avx2Ready && bits(bicubicAvx2CopiesCall(ax, ay, copies)) != bits(keyed)) {
    ++mismatches;
  }
#endif
  return mismatches;
}

// The lattice copies, from either fill: in every octave that reads them,
// each column of four cells a run names holds exactly the lattice's cells,
// and the sample from the copies has the bits of the sample from the keys,
// on every path. The octaves after them, and the y entries whose cells
// cross a block, do not allow the copies.
TEST(ExactWalkTables, LatticeCopiesHoldEachRunsCells) {
  auto lattice = std::make_unique<Lattice>();
  buildLattice(5 * kQuarterTurn + 77, kQuarterTurn, 2123366400, 0.375, *lattice);
  // Both fills of the copies: 32 bytes at a time where the processor has
  // AVX2, one cell at a time everywhere.
  for (const bool avx2 : {false, true}) {
    if (avx2 && !cpuHasAvx2()) continue;
    SCOPED_TRACE(avx2 ? "AVX2 fill" : "plain fill");
    lattice->avx2Ready = avx2;
    constexpr std::int32_t kWidth = 300;
    constexpr std::int32_t kHeight = 200;
    constexpr std::int32_t kOctaves = 10;
    ContextBlock ctx = tabledContext(WalkForm::Bicubic, kWidth, kHeight, kOctaves, *lattice);
    ASSERT_NE(ctx, nullptr);
    const WalkTables &t = ctx->tables;
    ASSERT_GE(t.copyOctaves, 2);
    ASSERT_LT(t.copyOctaves, kOctaves);
    int allowed = 0;
    int crossing = 0;
    int mismatches = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
      double py = ctx->phaseY - static_cast<double>(y) * ctx->freqY;
      for (std::int32_t k = 0; k < kOctaves; ++k) {
        py = py * -1.77;
        const CubicAxis &ay = t.cubicY[y * kOctaves + k];
        const auto j = static_cast<std::uint32_t>(splitCell(py).cell) - 1u;
        const bool oneBlock = (j & 63u) <= 60u;
        ASSERT_EQ(ay.run[2], k < t.copyOctaves && oneBlock ? 1u : 0u);
        if (k < t.copyOctaves && !oneBlock) ++crossing;
        if (ay.run[2] == 0) continue;
        ++allowed;
        for (std::int32_t x = 0; x < kWidth; x += 7) {
          const CubicAxis &ax = t.cubicX[x * kOctaves + k];
          const double px = [&] {
            double p = ctx->phaseX - static_cast<double>(x) * ctx->freqX;
            for (std::int32_t n = 0; n <= k; ++n) p = p * -1.77;
            return p;
          }();
          const auto i = static_cast<std::uint32_t>(splitCell(px).cell) - 1u;
          for (std::uint32_t m = 0; m < 4; ++m) {
            for (std::uint32_t n = 0; n < 4; ++n) {
              const double got = t.copies[ay.run[1] + n + (ax.run[m] ^ ay.run[0])];
              const double want = latticeAt(static_cast<std::int32_t>(i + m),
                                            static_cast<std::int32_t>(j + n), *lattice);
              if (bits(got) != bits(want)) ++mismatches;
            }
          }
          mismatches += copyPathMismatches(ax, ay, t.copies, *lattice);
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(allowed, 0);
    EXPECT_GT(crossing, 0);
  }
}

// A row's copiedRows entry is the walk's octave count exactly when every
// cubic y entry of the row (each octave's, or the bilinear form's start)
// allows the copies and the walk is short enough to run unrolled.
TEST(WalkTables, CopiedRowsMarkRowsWhoseWholeWalkReadsTheCopies) {
  auto lattice = std::make_unique<Lattice>();
  buildLattice(kQuarterTurn + 9, kQuarterTurn, 2123366400, 0.25, *lattice);
  constexpr std::int32_t kWidth = 300;
  constexpr std::int32_t kHeight = 200;
  for (std::int32_t octaves = 1; octaves <= kMaxCopiedWalk + 1; ++octaves) {
    for (const WalkForm form : {WalkForm::Bicubic, WalkForm::Bilinear}) {
      SCOPED_TRACE(testing::Message()
                   << octaves << " octaves, bilinear " << (form == WalkForm::Bilinear));
      ContextBlock ctx = tabledContext(form, kWidth, kHeight, octaves, *lattice);
      ASSERT_NE(ctx, nullptr);
      const WalkTables &t = ctx->tables;
      const bool unrolled = octaves <= kMaxCopiedWalk;
      if (unrolled) {
        ASSERT_EQ(t.copyOctaves, form == WalkForm::Bicubic ? octaves : 1);
      }
      int copied = 0;
      int general = 0;
      for (std::int32_t y = 0; y < kHeight; ++y) {
        bool every = unrolled;
        for (std::int32_t k = 0; k < t.cubicPer; ++k) {
          every = every && t.cubicY[y * t.cubicPer + k].run[2] != 0;
        }
        ASSERT_EQ(t.copiedRows[y], every ? octaves : 0) << "row " << y;
        ++(every ? copied : general);
      }
      if (unrolled) {
        EXPECT_GT(copied, 0);
        EXPECT_GT(general, 0);
      }
    }
  }
}

// The bilinear form's one bicubic sample, at the unscaled start, reads the
// copies where its y cells lie in one block, with the bits of the sample
// from the keys.
TEST(ExactWalkTables, BilinearStartSampleReadsTheCopies) {
  auto lattice = std::make_unique<Lattice>();
  buildLattice(3 * kQuarterTurn + 5, kQuarterTurn, 2123366400, 0.625, *lattice);
  lattice->avx2Ready = cpuHasAvx2();
  constexpr std::int32_t kWidth = 300;
  constexpr std::int32_t kHeight = 400;
  ContextBlock ctx = tabledContext(WalkForm::Bilinear, kWidth, kHeight, 3, *lattice);
  ASSERT_NE(ctx, nullptr);
  const WalkTables &t = ctx->tables;
  ASSERT_EQ(t.form, WalkForm::Bilinear);
  ASSERT_EQ(t.copyOctaves, 1);
  int allowed = 0;
  int crossing = 0;
  int mismatches = 0;
  for (std::int32_t y = 0; y < kHeight; ++y) {
    const CubicAxis &ay = t.cubicY[y];
    if (ay.run[2] == 0) {
      ++crossing;
      continue;
    }
    ++allowed;
    for (std::int32_t x = 0; x < kWidth; x += 3) {
      const CubicAxis &ax = t.cubicX[x];
      mismatches += copyPathMismatches(ax, ay, t.copies, *lattice);
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(allowed, 0);
  EXPECT_GT(crossing, 0);
}

// Starts whose first octave already leaves the int32 range read no copy.
TEST(WalkTables, PointsBeyondTheCellRangeReadNoCopy) {
  ContextBlock ctx = allocateContext(WalkForm::Bicubic, 20, 10, 3);
  ASSERT_NE(ctx, nullptr);
  ctx->octaves = 3;
  ctx->phaseX = 3.0e9;
  ctx->phaseY = 1.0;
  ctx->freqX = 1.0;
  ctx->freqY = 1.0;
  buildWalkTables(*ctx);
  EXPECT_EQ(ctx->tables.copyOctaves, 0);
  for (std::int32_t n = 0; n < 10 * 3; ++n) EXPECT_EQ(ctx->tables.cubicY[n].run[2], 0u);
}

}  // namespace
}  // namespace fraywick
