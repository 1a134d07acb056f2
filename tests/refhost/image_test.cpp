/*
 * Checks that an image's size, row stride and raw raster view agree, and that padding never counts
 * as picture content. Padding is given in pixels per row, and a pixel must have the same address
 * whether it is reached through at, row or the raster's byte arithmetic. px and fillPattern supply
 * pixels that differ by position, so a mixed-up row or column shows in a comparison.
 */
#include "refhost/image.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using refhost::Image;

fx::Pixel8 px(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  fx::Pixel8 p;
  p.alpha = a;
  p.red = r;
  p.green = g;
  p.blue = b;
  return p;
}

void fillPattern(Image &image) {
  for (std::int32_t y = 0; y < image.height(); ++y) {
    for (std::int32_t x = 0; x < image.width(); ++x) {
      image.at(x, y) = px(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                          static_cast<std::uint8_t>(x + y), 7);
    }
  }
}

// A row takes (width + pad) * 4 bytes, so 5 wide with pad 2 gives 28. Negative sizes and padding
// count as 0: height -1 gives no rows, yet the row size stays (4 + 1) * 4 = 20.
TEST(Image, SizesAndRasterView) {
  struct Case {
    std::int32_t w, h, pad;
    std::int32_t wantW, wantH, wantRowBytes;
  };
  const Case cases[] = {
      {5, 3, 0, 5, 3, 20}, {5, 3, 2, 5, 3, 28},  {1, 1, 0, 1, 1, 4},  {0, 4, 0, 0, 4, 0},
      {-3, 2, 0, 0, 2, 0}, {4, -1, 1, 4, 0, 20}, {2, 2, -5, 2, 2, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pad " << c.pad);
    const Image image(c.w, c.h, c.pad);
    EXPECT_EQ(image.width(), c.wantW);
    EXPECT_EQ(image.height(), c.wantH);
    EXPECT_EQ(image.rowBytes(), c.wantRowBytes);
    const fx::Raster r = image.raster();
    EXPECT_EQ(r.width, c.wantW);
    EXPECT_EQ(r.height, c.wantH);
    EXPECT_EQ(r.rowBytes, c.wantRowBytes);
    EXPECT_EQ(r.data == nullptr, c.wantW == 0 || c.wantH == 0);
  }
}

TEST(Image, RasterViewAddressesTheSamePixelsAsAt) {
  Image image(4, 3, 3);
  fillPattern(image);
  const fx::Raster r = image.raster();
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 4; ++x) {
      // Rows must be stepped in bytes because of the padding: here a row is (4 + 3) * 4 = 28
      // bytes, so pixel (3, 2) starts at 56 + 12 = 68.
      const auto *bytes = reinterpret_cast<const unsigned char *>(r.data) + y * r.rowBytes + 4 * x;
      EXPECT_EQ(reinterpret_cast<const fx::Pixel8 *>(bytes), &image.at(x, y));
      EXPECT_EQ(&image.row(y)[x], &image.at(x, y));
    }
  }
  // Writing through the view is seen by the image.
  reinterpret_cast<fx::Pixel8 *>(reinterpret_cast<unsigned char *>(r.data) + 2 * r.rowBytes)[3] =
      px(9, 8, 7, 6);
  EXPECT_EQ(image.at(3, 2).alpha, 9);
  EXPECT_EQ(image.at(3, 2).blue, 6);
}

TEST(Image, NewPixelsAreTransparentBlack) {
  const Image image(3, 2, 1);
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 3; ++x) {
      const fx::Pixel8 &p = image.at(x, y);
      EXPECT_EQ(p.alpha + p.red + p.green + p.blue, 0);
    }
  }
}

TEST(Image, SamePixelsComparesSizeAndVisiblePixelsOnly) {
  Image plain(4, 3);
  Image padded(4, 3, 5);
  fillPattern(plain);
  fillPattern(padded);
  EXPECT_TRUE(plain.samePixels(padded));
  EXPECT_TRUE(padded.samePixels(plain));

  // Bytes in the padding are not pixels.
  padded.row(1)[4] = px(1, 2, 3, 4);
  EXPECT_TRUE(plain.samePixels(padded));

  // Any visible byte, in any channel, on the last pixel of a row, counts.
  for (int channel = 0; channel < 4; ++channel) {
    Image changed = plain;
    auto *bytes = reinterpret_cast<unsigned char *>(&changed.at(3, 2));
    // Flipping one bit changes the byte whatever value the pattern put there.
    bytes[channel] ^= 1;
    EXPECT_FALSE(plain.samePixels(changed)) << "channel " << channel;
  }

  EXPECT_FALSE(Image(4, 3).samePixels(Image(3, 4)));
  EXPECT_FALSE(Image(4, 3).samePixels(Image(4, 2)));
  EXPECT_TRUE(Image(0, 3).samePixels(Image(0, 3, 2)));
  // Sizes are compared even when neither image has a pixel.
  EXPECT_FALSE(Image(0, 3).samePixels(Image(0, 2)));
  EXPECT_TRUE(Image().samePixels(Image(0, 0)));
}

}  // namespace
