/*
 * Checks downscaleBox, which shrinks an image by averaging boxes of n by n pixels. The tests pin
 * down the output size, then hand-computed single boxes, and finally compare random images with a
 * plain per-box calculation done in double. Colours are weighted by alpha, boxes at the right and
 * bottom edges average only the pixels they contain, and halves round up.
 */
#include "refhost/resolution.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using refhost::downscaleBox;
using refhost::Image;

// Arguments come alpha first, unlike the usual RGBA order.
fx::Pixel8 px(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  fx::Pixel8 p;
  p.alpha = a;
  p.red = r;
  p.green = g;
  p.blue = b;
  return p;
}

Image rowOf(std::initializer_list<fx::Pixel8> pixels) {
  Image image(static_cast<std::int32_t>(pixels.size()), 1);
  std::int32_t x = 0;
  for (const fx::Pixel8 &p : pixels) {
    image.at(x++, 0) = p;
  }
  return image;
}

TEST(Downscale, OutputSizeRoundsUp) {
  struct Case {
    std::int32_t w, h;
    int n;
    std::int32_t wantW, wantH;
  };
  // 9 / 2 rounds up to 5, and an empty side stays 0. Factors of 1 or less keep the size. With the
  // largest int, the usual w + n - 1 would overflow in 32 bits.
  const Case cases[] = {{8, 6, 2, 4, 3},   {9, 7, 2, 5, 4},  {9, 7, 3, 3, 3},
                        {10, 10, 4, 3, 3}, {1, 1, 4, 1, 1},  {3, 2, 100, 1, 1},
                        {0, 0, 2, 0, 0},   {0, 5, 2, 0, 3},  {7, 5, 1, 7, 5},
                        {7, 5, 0, 7, 5},   {7, 5, -3, 7, 5}, {5, 3, 2147483647, 1, 1}};
  for (const Case &c : cases) {
    const Image out = downscaleBox(Image(c.w, c.h), c.n);
    EXPECT_EQ(out.width(), c.wantW) << c.w << "x" << c.h << " / " << c.n;
    EXPECT_EQ(out.height(), c.wantH) << c.w << "x" << c.h << " / " << c.n;
  }
}

TEST(Downscale, AveragesColourByCoverage) {
  struct Case {
    const char *what;
    Image in;
    int n;
    fx::Pixel8 want;
  };
  // In the second case alpha is (255 + 85) / 2 = 170, red 255 * 255 / 340 = 191.25 and blue 85 *
  // 255 / 340 = 63.75, giving 191 and 64. With zero total alpha there is no weight to divide by,
  // so blue is the plain (30 + 41) / 2 = 35.5, rounded to 36.
  const Case cases[] = {
      {"transparent black does not darken", rowOf({px(255, 200, 100, 50), px(0, 0, 0, 0)}), 2,
       px(128, 200, 100, 50)},
      {"weights by alpha", rowOf({px(255, 255, 0, 0), px(85, 0, 0, 255)}), 2, px(170, 191, 0, 64)},
      {"half rounds up", rowOf({px(1, 1, 1, 1), px(2, 2, 2, 2)}), 2, px(2, 2, 2, 2)},
      {"no coverage keeps the plain average", rowOf({px(0, 10, 20, 30), px(0, 20, 30, 41)}), 2,
       px(0, 15, 25, 36)},
      {"n 1 copies", rowOf({px(3, 4, 5, 6)}), 1, px(3, 4, 5, 6)},
  };
  for (const Case &c : cases) {
    const Image out = downscaleBox(c.in, c.n);
    ASSERT_EQ(out.width(), 1) << c.what;
    const fx::Pixel8 &p = out.at(0, 0);
    EXPECT_EQ(p.alpha, c.want.alpha) << c.what;
    EXPECT_EQ(p.red, c.want.red) << c.what;
    EXPECT_EQ(p.green, c.want.green) << c.what;
    EXPECT_EQ(p.blue, c.want.blue) << c.what;
  }
}

// Each output pixel computed on its own from its box, partial boxes included.
TEST(Downscale, MatchesPerBoxAveragesOnRandomImages) {
  // A fixed seed gives the same images on every run, so a failure can be repeated.
  std::mt19937 rng(17);
  for (const int n : {2, 3, 4}) {
    for (const auto &size : {std::pair{11, 7}, std::pair{12, 9}, std::pair{5, 13}}) {
      Image in(size.first, size.second, 2);
      for (std::int32_t y = 0; y < in.height(); ++y) {
        for (std::int32_t x = 0; x < in.width(); ++x) {
          const std::uint32_t v = rng();
          // One draw supplies all four channels. Alpha is forced to 0 for about a quarter of the
          // pixels, so that fully transparent boxes can occur too.
          in.at(x, y) =
              px(static_cast<std::uint8_t>(v % 4 == 0 ? 0 : v), static_cast<std::uint8_t>(v >> 8),
                 static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24));
        }
      }
      const Image out = downscaleBox(in, n);
      for (std::int32_t oy = 0; oy < out.height(); ++oy) {
        for (std::int32_t ox = 0; ox < out.width(); ++ox) {
          double count = 0;
          double a = 0;
          double wr = 0;
          double pr = 0;
          for (std::int32_t y = oy * n; y < std::min(in.height(), (oy + 1) * n); ++y) {
            // Clips the box to the image: with width 11 and n 2, the last box covers column 10
            // alone, and count shrinks with it.
            for (std::int32_t x = ox * n; x < std::min(in.width(), (ox + 1) * n); ++x) {
              count += 1;
              a += in.at(x, y).alpha;
              wr += in.at(x, y).alpha * in.at(x, y).red;
              pr += in.at(x, y).red;
            }
          }
          // Same fallback as in the fixed cases: without any alpha, the unweighted mean.
          const double red = a > 0 ? wr / a : pr / count;
          EXPECT_EQ(out.at(ox, oy).alpha, static_cast<int>(std::floor(a / count + 0.5)))
              << ox << "," << oy << " n " << n;
          EXPECT_EQ(out.at(ox, oy).red, static_cast<int>(std::floor(red + 0.5)))
              << ox << "," << oy << " n " << n;
        }
      }
    }
  }
}

}  // namespace
