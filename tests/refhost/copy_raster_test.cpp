#include "refhost/copy_raster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "refhost/errors.h"
#include "refhost/image.h"

namespace {

using refhost::copyRasterPixels;
using refhost::Image;

Image randomImage(std::int32_t w, std::int32_t h, std::int32_t pad, std::uint32_t seed) {
  Image image(w, h, pad);
  std::mt19937 rng(seed);
  for (std::int32_t y = 0; y < h; ++y) {
    auto *bytes = reinterpret_cast<unsigned char *>(image.row(y));
    // Padding too, so a copy that reads or writes it would show.
    for (std::int32_t i = 0; i < image.rowBytes(); ++i) {
      bytes[i] = static_cast<unsigned char>(rng());
    }
  }
  return image;
}

bool samePixelAt(const Image &a, std::int32_t ax, std::int32_t ay, const Image &b, std::int32_t bx,
                 std::int32_t by) {
  const fx::Pixel8 &p = a.at(ax, ay);
  const fx::Pixel8 &q = b.at(bx, by);
  return p.alpha == q.alpha && p.red == q.red && p.green == q.green && p.blue == q.blue;
}

TEST(CopyRaster, CopiesEveryPixelBetweenPaddedRasters) {
  struct Case {
    std::int32_t w, h, srcPad, dstW, dstH, dstPad;
  };
  const Case cases[] = {
      {7, 5, 0, 7, 5, 0}, {7, 5, 3, 7, 5, 0}, {7, 5, 0, 7, 5, 4},
      {7, 5, 2, 9, 8, 1},  // a larger destination keeps what lies beyond the source
      {1, 1, 0, 1, 1, 7}, {1, 9, 1, 1, 9, 0}, {13, 1, 0, 13, 1, 3},
  };
  std::uint32_t seed = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pad " << c.srcPad << " -> " << c.dstW
                                    << "x" << c.dstH << " pad " << c.dstPad);
    const Image src = randomImage(c.w, c.h, c.srcPad, seed++);
    Image dst = randomImage(c.dstW, c.dstH, c.dstPad, seed++);
    const Image before = dst;
    const fx::Raster s = src.raster();
    fx::Raster d = dst.raster();
    ASSERT_EQ(copyRasterPixels(s, d), fx::kErrNone);
    for (std::int32_t y = 0; y < c.dstH; ++y) {
      for (std::int32_t x = 0; x < c.dstW; ++x) {
        const bool covered = x < c.w && y < c.h;
        EXPECT_TRUE(covered ? samePixelAt(dst, x, y, src, x, y)
                            : samePixelAt(dst, x, y, before, x, y))
            << x << "," << y;
      }
      // The destination's padding is not touched.
      for (std::int32_t x = c.dstW; x < c.dstW + c.dstPad; ++x) {
        EXPECT_TRUE(samePixelAt(dst, x, y, before, x, y)) << "padding " << x << "," << y;
      }
    }
  }
}

TEST(CopyRaster, MalformedOrTooSmallRecordsAreRejectedWithoutWriting) {
  Image src = randomImage(4, 3, 1, 11);
  Image dst = randomImage(4, 3, 0, 12);
  const Image before = dst;
  fx::Pixel8 *const srcData = src.raster().data;
  struct Case {
    const char *what;
    bool breakSource;  // else the destination
    void (*edit)(fx::Raster &);
    fx::Err want;
  };
  const Case cases[] = {
      {"null source data", true, [](fx::Raster &r) { r.data = nullptr; },
       refhost::kHostErrBadArgument},
      {"null destination data", false, [](fx::Raster &r) { r.data = nullptr; },
       refhost::kHostErrBadArgument},
      {"negative width", true, [](fx::Raster &r) { r.width = -1; }, refhost::kHostErrBadArgument},
      {"negative height", false, [](fx::Raster &r) { r.height = -4; },
       refhost::kHostErrBadArgument},
      {"rowBytes below 4 x width", true, [](fx::Raster &r) { r.rowBytes = 4 * r.width - 1; },
       refhost::kHostErrBadArgument},
      {"negative rowBytes", false, [](fx::Raster &r) { r.rowBytes = -16; },
       refhost::kHostErrBadArgument},
      {"destination narrower", false, [](fx::Raster &r) { r.width -= 1; },
       refhost::kHostErrSizeMismatch},
      {"destination shorter", false, [](fx::Raster &r) { r.height -= 1; },
       refhost::kHostErrSizeMismatch},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fx::Raster s = src.raster();
    fx::Raster d = dst.raster();
    c.edit(c.breakSource ? s : d);
    EXPECT_EQ(copyRasterPixels(s, d), c.want);
    EXPECT_TRUE(dst.samePixels(before));
    EXPECT_EQ(src.raster().data, srcData);
  }
}

TEST(CopyRaster, EmptyRastersNeedNoData) {
  struct Case {
    std::int32_t w, h;
  };
  for (const Case c : {Case{0, 0}, Case{0, 5}, Case{5, 0}}) {
    fx::Raster s{};
    s.width = c.w;
    s.height = c.h;
    s.rowBytes = 4 * c.w;
    fx::Raster d = s;
    EXPECT_EQ(copyRasterPixels(s, d), fx::kErrNone) << c.w << "x" << c.h;
  }
}

TEST(CopyRaster, SourceAndDestinationMayBeTheSameRaster) {
  Image image = randomImage(6, 4, 2, 21);
  const Image before = image;
  const fx::Raster s = image.raster();
  fx::Raster d = image.raster();
  EXPECT_EQ(copyRasterPixels(s, d), fx::kErrNone);
  EXPECT_TRUE(image.samePixels(before));
}

}  // namespace
