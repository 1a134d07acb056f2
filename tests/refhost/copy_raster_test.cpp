/*
 * Runs copyRasterPixels on buffers of random bytes and compares the result with a snapshot taken
 * before the copy, so both a pixel left out and a stray write show up. Images hold the pixels,
 * while the raster records passed to the copy are views into them: a write through a record is
 * seen in its image, and editing a record leaves the image alone. The later tests repeat this at
 * sizes meant for threads and streaming, then with source and destination sharing one buffer,
 * where the expected pixels have to be saved first.
 */
#include "refhost/copy_raster.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "refhost/errors.h"
#include "refhost/image.h"

namespace {

using refhost::copyRasterPixels;
using refhost::Image;

// The same arguments give the same bytes, so callers step the seed to make source and destination
// differ; with equal contents a copy that did nothing would pass.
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

// Also used with columns at or past the width to read padding, which works because these tests
// count padding in whole pixels.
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
        // With a 7x5 source and a 9x8 destination, pixel (6,4) must come from the source, while
        // (7,4) and (6,5) must still equal the snapshot.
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
  // Both images are 4 pixels wide, so a row needs 16 bytes: a rowBytes of 15 is refused, and -16
  // is refused for its sign. Taking one off the destination's width or height leaves a well-formed
  // record, which is why those two cases expect the size error instead of the argument error.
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
    // Only the local record is broken, so the same two images serve every case.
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
    // Value-initialising leaves data null. The 5x0 case still has a rowBytes of 20, so a zero
    // height alone must be enough to need no pixels.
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

// Frames large enough to be split across workers give the serial bytes,
// padding untouched.
TEST(CopyRaster, LargeCopiesOnSeveralThreadsMatchTheSerialCopy) {
  struct Case {
    std::int32_t w, h, srcPad, dstPad;
  };
  std::uint32_t seed = 31;
  // Each of these frames holds over a million pixel bytes; the smallest, 3000x90, has 1,080,000.
  // It also has few, long rows, unlike the other two.
  for (const Case c : {Case{700, 400, 0, 0}, Case{640, 512, 5, 3}, Case{3000, 90, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const Image src = randomImage(c.w, c.h, c.srcPad, seed++);
    // Serial and parallel copies start from the same bytes, padding included, so whole rows can be
    // compared without masking the padding out.
    const Image start = randomImage(c.w, c.h, c.dstPad, seed++);
    Image serial = start;
    fx::Raster d1 = serial.raster();
    ASSERT_EQ(copyRasterPixels(src.raster(), d1, 1), fx::kErrNone);
    for (const int threads : {0, 3}) {
      Image parallel = start;
      fx::Raster d = parallel.raster();
      ASSERT_EQ(copyRasterPixels(src.raster(), d, threads), fx::kErrNone);
      EXPECT_EQ(std::memcmp(parallel.row(0), serial.row(0),
                            static_cast<std::size_t>(serial.rowBytes()) * c.h),
                0)
          << threads << " threads";
    }
  }
}

// Copies large enough to be streamed past the caches, at destinations and
// sources off any 16-byte boundary, with rows packed or padded: every pixel
// byte is the source's and every padding byte is left as it was.
TEST(CopyRaster, StreamedCopiesGiveTheSourceBytesAtAnyAlignment) {
  struct Case {
    std::size_t dstOffset, srcOffset;
    std::int32_t padBytes;
  };
  // 8252 leaves 12 over a multiple of 16, so packed rows start at shifts of 0, 12, 8 and 4 in
  // turn. Padding of 20 makes rows of 8272 bytes, which keep one alignment throughout, and padding
  // of 12 makes the shift alternate between 0 and 8.
  constexpr std::int32_t kW = 2063;  // rows of 8252 bytes, no multiple of 16
  constexpr std::int32_t kH = 2040;
  // The pixels come to 16,834,080 bytes. Should the threshold rise above that, the build stops
  // here instead of the test passing without reaching the streamed size.
  static_assert(std::size_t{kW} * kH * 4 >= refhost::kStreamingCopyBytes);
  const Case cases[] = {{0, 0, 0}, {4, 0, 0}, {12, 8, 0}, {4, 4, 20}, {8, 0, 12}};
  // 17 MB a buffer: bytes from a cheap generator rather than mt19937.
  std::uint64_t state = 51;
  const auto fill = [&](std::vector<unsigned char> &bytes) {
    for (unsigned char &b : bytes) {
      // The multiplication wraps modulo 2^64, which is well defined for unsigned values. The top
      // byte is taken because the low bits of such a generator repeat after short periods. The
      // state carries over between calls, so source and destination get different bytes.
      state = state * 6364136223846793005u + 1442695040888963407u;
      b = static_cast<unsigned char>(state >> 56);
    }
  };
  for (const Case &c : cases) {
    const std::int32_t rowBytes = kW * 4 + c.padBytes;
    // The 16 extra bytes make room for the largest offset, 12, and leave at least 4 bytes after
    // the last row where an overrun would show.
    const std::size_t size = static_cast<std::size_t>(rowBytes) * kH + 16;
    std::vector<unsigned char> srcBytes(size);
    fill(srcBytes);
    std::vector<unsigned char> start(size);
    fill(start);
    for (const int threads : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "dst +" << c.dstOffset << ", src +" << c.srcOffset
                                      << ", pad " << c.padBytes << ", " << threads << " threads");
      std::vector<unsigned char> dstBytes = start;
      const auto raster = [&](unsigned char *base) {
        fx::Raster r;
        r.data = reinterpret_cast<fx::Pixel8 *>(base);
        r.rowBytes = rowBytes;
        r.width = kW;
        r.height = kH;
        return r;
      };
      const fx::Raster src = raster(srcBytes.data() + c.srcOffset);
      fx::Raster dst = raster(dstBytes.data() + c.dstOffset);
      ASSERT_EQ(copyRasterPixels(src, dst, threads), fx::kErrNone);
      // What the copy must leave: the start with each row's pixels replaced.
      std::vector<unsigned char> want = start;
      for (std::int32_t y = 0; y < kH; ++y) {
        const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes);
        std::memcpy(want.data() + c.dstOffset + at, srcBytes.data() + c.srcOffset + at, kW * 4u);
      }
      // Compares the whole buffer, including the bytes before the offset and after the last row.
      EXPECT_TRUE(dstBytes == want);
    }
  }
}

// Views that overlap in one buffer, padded or not, a few rows or one pixel
// apart: the result is the source as it was before the copy.
TEST(CopyRaster, OverlappingViewsCopyAsIfThroughATemporary) {
  struct Case {
    std::int32_t pad;
    std::int32_t shiftRows;
    std::int32_t shiftPixels;
  };
  std::uint32_t seed = 41;
  for (const Case c : {Case{0, 40, 0}, Case{0, -40, 0}, Case{3, 40, 0}, Case{3, -40, 0},
                       Case{0, 0, 1}, Case{2, 0, -1}, Case{2, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << "pad " << c.pad << " shift " << c.shiftRows << " rows "
                                    << c.shiftPixels << " pixels");
    constexpr std::int32_t kW = 600;
    constexpr std::int32_t kH = 480;
    for (const int threads : {1, 0}) {
      // Unpadded rows of exactly the view's width when only rows shift.
      const std::int32_t spare = c.shiftPixels != 0 ? 2 : 0;
      // Views reach at most row 40 + 480 = 520 of 560, and column 1 + 600 = 601 of 602 when pixels
      // shift.
      Image buffer = randomImage(kW + spare, kH + 80, c.pad, seed++);
      const auto view = [&](std::int32_t row, std::int32_t column) {
        fx::Raster r = buffer.raster();
        r.data = buffer.row(row) + column;
        r.width = kW;
        r.height = kH;
        return r;
      };
      // A negative shift starts the source further in, so the destination never begins before the
      // buffer: -40 gives source row 40 and destination row 0. With +40 the destination lies below
      // the source, and a plain top-down copy would overwrite source row 40 before reading it.
      const std::int32_t srcRow = c.shiftRows < 0 ? -c.shiftRows : 0;
      const std::int32_t srcColumn = c.shiftPixels < 0 ? 1 : 0;
      const fx::Raster src = view(srcRow, srcColumn);
      fx::Raster dst = view(srcRow + c.shiftRows, srcColumn + c.shiftPixels);
      // This separate copy must come before the overlapping one, which destroys part of the
      // source.
      Image expected(kW, kH);
      fx::Raster e = expected.raster();
      ASSERT_EQ(copyRasterPixels(src, e), fx::kErrNone);
      ASSERT_EQ(copyRasterPixels(src, dst, threads), fx::kErrNone);
      for (std::int32_t y = 0; y < kH; ++y) {
        // Rows are compared one at a time, pixels only, because the view's rows can be longer than
        // those of the expected image.
        ASSERT_EQ(std::memcmp(reinterpret_cast<const unsigned char *>(dst.data) +
                                  static_cast<std::ptrdiff_t>(y) * dst.rowBytes,
                              expected.row(y), kW * 4u),
                  0)
            << "row " << y << ", " << threads << " threads";
      }
    }
  }
}

}  // namespace
