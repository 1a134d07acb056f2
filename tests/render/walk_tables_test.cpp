// The walk tables' size, layout and state, and their entries against what
// the walk forms at each octave.
#include "render/walk_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "render/context_block.h"
#include "render/edge_context.h"
#include "render/numeric.h"
#include "render/sampler_cells.h"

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
  const Case cases[] = {
      {WalkForm::Bicubic, 1920, 1080, 2, 3000 * 2 * sizeof(CubicAxis)},
      {WalkForm::Bilinear, 1920, 1080, 11, 3000 * (sizeof(CubicAxis) + 11 * sizeof(LinearAxis))},
      {WalkForm::Bicubic, 1, 1, 1, 2 * sizeof(CubicAxis)},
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
TEST(WalkTables, EntriesHoldEachOctavesCellsAndWeights) {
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

}  // namespace
}  // namespace fraywick
