#include "refhost/border_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "refhost/errors.h"
#include "refhost/image.h"
#include "refhost/sample_layer.h"

namespace {

using refhost::Image;
using refhost::kBorderModeAlpha;
using refhost::kBorderModeOutside;
using refhost::runBorderPassImpl;

constexpr double kInf = std::numeric_limits<double>::infinity();

fx::Pixel8 px(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  fx::Pixel8 p;
  p.alpha = a;
  p.red = r;
  p.green = g;
  p.blue = b;
  return p;
}

// Random alphas clustered near the 128 threshold and at both ends, random
// colours everywhere (outside pixels too, so a wrongly kept colour shows).
Image randomLayer(std::int32_t w, std::int32_t h, std::int32_t pad, double insideShare,
                  std::uint32_t seed) {
  Image image(w, h, pad);
  std::mt19937 rng(seed);
  std::bernoulli_distribution inside(insideShare);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t v = rng();
      const std::uint8_t alphas[] = {0, 1, 127, 128, 129, 200, 254, 255};
      std::uint8_t a = alphas[(v >> 24) % 8];
      if ((a >= 128) != inside(rng)) {
        a = static_cast<std::uint8_t>(255 - a);
      }
      image.at(x, y) = px(a, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                          static_cast<std::uint8_t>(v >> 16));
    }
  }
  return image;
}

std::uint8_t roundHalfUp(double v) {
  return static_cast<std::uint8_t>(std::floor(v) + (v - std::floor(v) >= 0.5 ? 1 : 0));
}

// The pass written plainly: O(n^2) nearest pixel of the other side, ties to
// the smallest column then row, then the two formulas.
Image referencePass(const Image &in, double r, std::int32_t mode) {
  Image out = in;
  const std::int32_t w = in.width();
  const std::int32_t h = in.height();
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const bool inside = in.at(x, y).alpha >= 128;
      std::int64_t best = std::numeric_limits<std::int64_t>::max();
      std::int32_t bx = -1;
      std::int32_t by = -1;
      for (std::int32_t fx = 0; fx < w; ++fx) {
        for (std::int32_t fy = 0; fy < h; ++fy) {
          if ((in.at(fx, fy).alpha >= 128) == inside) {
            continue;
          }
          const std::int64_t d2 = std::int64_t{x - fx} * (x - fx) + std::int64_t{y - fy} * (y - fy);
          if (d2 < best) {
            best = d2;
            bx = fx;
            by = fy;
          }
        }
      }
      const double d = bx < 0 ? kInf : std::sqrt(static_cast<double>(best));
      const double s = inside ? d - 0.5 : 0.5 - d;
      fx::Pixel8 &p = out.at(x, y);
      if (mode == kBorderModeAlpha) {
        if (inside) {
          p.alpha = roundHalfUp(in.at(x, y).alpha * std::min(1.0, s / r));
        }
        continue;
      }
      p.alpha = roundHalfUp(std::clamp(255.0 * (0.5 + s / r), 0.0, 255.0));
      if (!inside && p.alpha > 0) {
        p.red = in.at(bx, by).red;
        p.green = in.at(bx, by).green;
        p.blue = in.at(bx, by).blue;
      }
    }
  }
  return out;
}

fx::Err runPass(Image &image, double radius, std::int32_t mode, int threads = 1,
                const refhost::BorderPassRoute &route = {}) {
  fx::Raster r = image.raster();
  return refhost::runBorderPassWith(r, radius, mode, nullptr, threads, route);
}

// Every route through the pass: default, scalar formulas, 128-bit row pass,
// feathered alphas computed rather than looked up, 32-bit nearest rows, exact
// distances where the alpha has saturated, faded alphas computed however far,
// every column-pass row written, the envelopes in every row.
const refhost::BorderPassRoute kRoutes[] = {{true, false, true, true, false, true, true, true},
                                            {false, false, true, true, false, true, true, true},
                                            {true, true, true, true, false, true, true, true},
                                            {true, false, false, true, false, true, true, true},
                                            {true, false, true, false, false, true, true, true},
                                            {true, false, true, true, true, true, true, true},
                                            {true, false, true, true, false, false, true, true},
                                            {true, false, true, true, false, true, false, true},
                                            {true, false, true, true, false, true, true, false}};

std::string routeName(const refhost::BorderPassRoute &route) {
  const auto flag = [](bool on) { return on ? "1" : "0"; };
  return std::string("avx2 allowed ") + flag(route.allowAvx2) + ", wide " +
         flag(route.wideArithmetic) + ", feather table " + flag(route.featherTable) +
         ", short rows " + flag(route.shortRows) + ", exact far " + flag(route.exactFar) +
         ", skip kept alphas " + flag(route.skipKeptAlphas) + ", far strips " +
         flag(route.farStrips) + ", near rows " + flag(route.nearRows);
}

int countDifferences(const Image &got, const Image &want) {
  int bad = 0;
  for (std::int32_t y = 0; y < want.height(); ++y) {
    for (std::int32_t x = 0; x < want.width(); ++x) {
      const fx::Pixel8 &g = got.at(x, y);
      const fx::Pixel8 &e = want.at(x, y);
      if (g.alpha != e.alpha || g.red != e.red || g.green != e.green || g.blue != e.blue) {
        if (bad < 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int{g.alpha} << "/" << int{g.red}
                        << "/" << int{g.green} << "/" << int{g.blue} << ", want " << int{e.alpha}
                        << "/" << int{e.red} << "/" << int{e.green} << "/" << int{e.blue};
        }
        ++bad;
      }
    }
  }
  return bad;
}

TEST(BorderPass, MatchesBruteForceOnRandomLayers) {
  struct Case {
    std::int32_t w, h, pad;
    double insideShare;
  };
  const Case cases[] = {{1, 1, 0, 0.5},
                        {1, 13, 2, 0.3},
                        {17, 1, 0, 0.6},
                        {12, 9, 3, 0.05},
                        {12, 9, 0, 0.95},
                        {25, 19, 1, 0.5},
                        {30, 22, 0, 0.2},
                        // Wide enough for the column pass's strips of 32;
                        // 64 columns keep every strip's rows aligned.
                        {70, 21, 0, 0.5},
                        {64, 11, 0, 0.4},
                        {41, 26, 2, 0.1},
                        // Few pixels of one side: most distances are past the
                        // band, where the row envelopes leave columns out.
                        {48, 40, 0, 0.01},
                        {48, 40, 1, 0.99},
                        // Fine-grained rows, long enough for the near-row
                        // step's 16-pixel steps, which some rows pass and
                        // others leave for the envelopes partway.
                        {150, 14, 0, 0.5},
                        {150, 14, 1, 0.3},
                        {150, 14, 0, 0.88}};
  const double radii[] = {0.25, 1.0, 2.5, 5.2, 8.0, 1e6};
  std::uint32_t seed = 1;
  for (const Case &c : cases) {
    for (const std::int32_t mode : {kBorderModeOutside, kBorderModeAlpha}) {
      for (const double r : radii) {
        SCOPED_TRACE(testing::Message()
                     << c.w << "x" << c.h << " pad " << c.pad << " inside " << c.insideShare
                     << " mode " << mode << " radius " << r << " seed " << seed);
        const Image in = randomLayer(c.w, c.h, c.pad, c.insideShare, seed++);
        const Image want = referencePass(in, r, mode);
        for (const refhost::BorderPassRoute &route : kRoutes) {
          Image got = in;
          ASSERT_EQ(runPass(got, r, mode, 1, route), fx::kErrNone);
          EXPECT_EQ(countDifferences(got, want), 0) << routeName(route);
        }
      }
    }
  }
}

// Large one-class areas, where whole 64-column strips of a row have nothing
// of the other class near and the column pass writes no rows for them. A
// pass over another layer of the same size first leaves its rows in the
// scratch that passes reuse, so reading a row that was not written shows.
// The pass stores an alpha only where it changes; in the second layer the
// far pixels' alphas are not yet saturated (200 and 30) while their colour
// bytes hold the saturated values, so a test of the wrong bytes shows.
TEST(BorderPass, MatchesBruteForceWhereWholeStripsHaveNothingNear) {
  constexpr std::int32_t kW = 150;  // two whole strips and a tail
  constexpr std::int32_t kH = 44;
  Image blocks(kW, kH, 0);
  Image unsaturated(kW, kH, 0);
  std::mt19937 rng(7);
  for (std::int32_t y = 0; y < kH; ++y) {
    for (std::int32_t x = 0; x < kW; ++x) {
      const bool rectangle = x < 128 && y >= 10 && y < 34;
      const bool hole = x >= 80 && x < 100 && y >= 18 && y < 24;
      // Specks in the tail only low down, so the top rows are of one class.
      const bool speck =
          (y == 40 && (x == 5 || x == 30)) || (x >= 128 && y >= 36 && rng() % 3 == 0);
      const bool inside = (rectangle && !hole) || speck;
      const auto v = static_cast<std::uint32_t>(rng());
      blocks.at(x, y) = px(inside ? 255 : 0, static_cast<std::uint8_t>(v),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16));
      const std::uint8_t saturated = inside ? 255 : 0;
      unsaturated.at(x, y) = px(inside ? 200 : 30, saturated, saturated, saturated);
    }
  }
  const Image other = randomLayer(kW, kH, 0, 0.5, 99);
  for (const Image *layer : {&blocks, &unsaturated}) {
    for (const std::int32_t mode : {kBorderModeOutside, kBorderModeAlpha}) {
      for (const double r : {1.0, 2.5, 8.0}) {
        SCOPED_TRACE(testing::Message() << (layer == &blocks ? "blocks" : "unsaturated") << " mode "
                                        << mode << " radius " << r);
        const Image want = referencePass(*layer, r, mode);
        for (const refhost::BorderPassRoute &route : kRoutes) {
          Image stale = other;
          ASSERT_EQ(runPass(stale, r, mode, 1, route), fx::kErrNone);
          Image got = *layer;
          ASSERT_EQ(runPass(got, r, mode, 1, route), fx::kErrNone);
          EXPECT_EQ(countDifferences(got, want), 0) << routeName(route);
        }
      }
    }
  }
}

// Hand-worked values on one row: inside pixels at columns 0 and 1.
TEST(BorderPass, WorkedRowValues) {
  Image row(5, 1);
  row.at(0, 0) = px(255, 10, 20, 30);
  row.at(1, 0) = px(200, 40, 50, 60);
  for (std::int32_t x = 2; x < 5; ++x) {
    row.at(x, 0) = px(0, 1, 2, 3);
  }
  struct Case {
    std::int32_t mode;
    double radius;
    std::uint8_t alpha[5];
    bool takesColour[5];
  };
  const Case cases[] = {
      // 'o', r 2: s = 1.5, 0.5, -0.5, -1.5, -2.5 -> 255 x (0.5 + s / 2).
      {kBorderModeOutside, 2.0, {255, 191, 64, 0, 0}, {false, false, true, false, false}},
      // 'o', r 8: 255 x (0.5 + s / 8): 175.3, 143.4, 111.6, 79.7, 47.8.
      {kBorderModeOutside, 8.0, {175, 143, 112, 80, 48}, {false, false, true, true, true}},
      // 'a', r 2: inside alpha x min(1, s / 2) = 255 x 0.75, 200 x 0.25.
      {kBorderModeAlpha, 2.0, {191, 50, 0, 0, 0}, {false, false, false, false, false}},
      // 'a', r 1: 255 x 1, 200 x 0.5.
      {kBorderModeAlpha, 1.0, {255, 100, 0, 0, 0}, {false, false, false, false, false}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " radius " << c.radius);
    Image got = row;
    ASSERT_EQ(runPass(got, c.radius, c.mode), fx::kErrNone);
    for (std::int32_t x = 0; x < 5; ++x) {
      EXPECT_EQ(got.at(x, 0).alpha, c.alpha[x]) << x;
      const fx::Pixel8 &colourFrom = c.takesColour[x] ? row.at(1, 0) : row.at(x, 0);
      EXPECT_EQ(got.at(x, 0).red, colourFrom.red) << x;
      EXPECT_EQ(got.at(x, 0).blue, colourFrom.blue) << x;
    }
  }
}

TEST(BorderPass, GrownEdgeTakesTheColourOfTheTieBrokenNearestInsidePixel) {
  struct Case {
    const char *what;
    std::int32_t w, h;
    std::vector<std::pair<std::int32_t, std::int32_t>> inside;  // coloured by index
    std::int32_t qx, qy;
    std::size_t wantFrom;
  };
  const Case cases[] = {
      {"left and right", 3, 1, {{2, 0}, {0, 0}}, 1, 0, 1},
      {"above and below", 1, 3, {{0, 2}, {0, 0}}, 0, 1, 1},
      {"left beats above", 2, 2, {{1, 0}, {0, 1}}, 1, 1, 1},
      {"four diagonals", 3, 3, {{2, 2}, {0, 2}, {2, 0}, {0, 0}}, 1, 1, 3},
      {"3-4-5 against 5-0", 11, 10, {{10, 4}, {5, 9}, {8, 0}, {2, 0}}, 5, 4, 3},
      // The nearer pixel's parabola takes over just left of column 0.
      {"8 two columns over against 9 straight up", 3, 5, {{0, 1}, {2, 2}}, 0, 4, 1},
  };
  for (const Case &c : cases) {
    for (const refhost::BorderPassRoute &route : kRoutes) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << routeName(route));
      Image layer(c.w, c.h);
      for (std::size_t i = 0; i < c.inside.size(); ++i) {
        const auto v = static_cast<std::uint8_t>(10 + 40 * i);
        layer.at(c.inside[i].first, c.inside[i].second) = px(255, v, v, v);
      }
      ASSERT_EQ(runPass(layer, 1e6, kBorderModeOutside, 1, route), fx::kErrNone);
      EXPECT_GT(layer.at(c.qx, c.qy).alpha, 0);
      EXPECT_EQ(layer.at(c.qx, c.qy).red, 10 + 40 * c.wantFrom);
    }
  }
}

TEST(BorderPass, LayersWithoutOneSideUseInfiniteDistances) {
  struct Case {
    const char *what;
    std::uint8_t alpha;
    std::int32_t mode;
    std::uint8_t wantAlpha;
  };
  const Case cases[] = {
      {"all inside, 'o': fully opaque", 130, kBorderModeOutside, 255},
      {"all outside, 'o': fully clear", 127, kBorderModeOutside, 0},
      {"all inside, 'a': kept", 130, kBorderModeAlpha, 130},
      {"all outside, 'a': kept", 90, kBorderModeAlpha, 90},
  };
  for (const Case &c : cases) {
    for (const auto &size : {std::pair{1, 1}, std::pair{9, 7}}) {
      SCOPED_TRACE(testing::Message() << c.what << ", " << size.first << "x" << size.second);
      Image layer(size.first, size.second, 1);
      for (std::int32_t y = 0; y < size.second; ++y) {
        for (std::int32_t x = 0; x < size.first; ++x) {
          layer.at(x, y) = px(c.alpha, 7, 8, 9);
        }
      }
      // Every route: rows of one class are settled at once where far pixels
      // are left out, and read as infinitely far where they are not.
      for (const refhost::BorderPassRoute &route : kRoutes) {
        for (const double r : {0.5, 1e6}) {
          SCOPED_TRACE(testing::Message() << routeName(route) << ", radius " << r);
          Image got = layer;
          ASSERT_EQ(runPass(got, r, c.mode, 4, route), fx::kErrNone);
          for (std::int32_t y = 0; y < size.second; ++y) {
            for (std::int32_t x = 0; x < size.first; ++x) {
              EXPECT_EQ(got.at(x, y).alpha, c.wantAlpha);
              EXPECT_EQ(got.at(x, y).red, 7);  // nothing to take a colour from
            }
          }
        }
      }
    }
  }
}

TEST(BorderPass, RadiusOutOfRangeActsAsTheLimitAndNoRadiusChangesNothing) {
  const Image in = randomLayer(20, 15, 2, 0.5, 42);
  for (const std::int32_t mode : {kBorderModeOutside, kBorderModeAlpha}) {
    Image atLimit = in;
    ASSERT_EQ(runPass(atLimit, 1e6, mode), fx::kErrNone);
    ASSERT_FALSE(atLimit.samePixels(in));
    for (const double r : {std::nan(""), kInf, -kInf, 2e6, 1e300}) {
      Image got = in;
      EXPECT_EQ(runPass(got, r, mode), fx::kErrNone);
      EXPECT_TRUE(got.samePixels(atLimit)) << "mode " << mode << " radius " << r;
    }
    for (const double r : {0.0, -0.0, -1.0, -1e300}) {
      Image got = in;
      EXPECT_EQ(runPass(got, r, mode), fx::kErrNone);
      EXPECT_TRUE(got.samePixels(in)) << "mode " << mode << " radius " << r;
    }
  }
}

TEST(BorderPass, RejectsUnknownModesAndMalformedRastersWithoutWriting) {
  const Image in = randomLayer(6, 5, 1, 0.5, 3);
  for (const std::int32_t mode :
       {0, 98, 110, 112, std::int32_t{'O'}, std::int32_t{'A'}, -111, 111 + 256}) {
    Image got = in;
    EXPECT_EQ(runPass(got, 3.0, mode), refhost::kHostErrBadMode) << mode;
    EXPECT_TRUE(got.samePixels(in)) << mode;
  }
  struct Case {
    const char *what;
    void (*edit)(fx::Raster &);
  };
  const Case cases[] = {
      {"null data", [](fx::Raster &r) { r.data = nullptr; }},
      {"negative width", [](fx::Raster &r) { r.width = -2; }},
      {"negative height", [](fx::Raster &r) { r.height = -2; }},
      {"rowBytes below 4 x width", [](fx::Raster &r) { r.rowBytes = 23; }},
  };
  for (const Case &c : cases) {
    Image got = in;
    fx::Raster r = got.raster();
    c.edit(r);
    EXPECT_EQ(runBorderPassImpl(r, 3.0, kBorderModeOutside, nullptr, 1),
              refhost::kHostErrBadArgument)
        << c.what;
    EXPECT_TRUE(got.samePixels(in)) << c.what;
  }
}

TEST(BorderPass, EmptyLayersSucceed) {
  for (const auto &size : {std::pair{0, 0}, std::pair{0, 6}, std::pair{6, 0}}) {
    fx::Raster r{};
    r.width = size.first;
    r.height = size.second;
    r.rowBytes = 4 * size.first;
    EXPECT_EQ(runBorderPassImpl(r, 4.0, kBorderModeOutside, nullptr, 0), fx::kErrNone);
    EXPECT_EQ(runBorderPassImpl(r, 4.0, kBorderModeAlpha, nullptr, 1), fx::kErrNone);
  }
}

TEST(BorderPass, ProgressRunsFromStartToEndInsideTheRecord) {
  // The record sits between guard words, so a write beyond its 12 bytes shows.
  struct Guarded {
    std::int32_t before = 0x5a5a5a5a;
    fx::BorderProgress progress;
    std::int32_t after = 0x5a5a5a5a;
  };
  struct Case {
    std::int32_t start, end;
    double radius;
  };
  for (const Case c :
       {Case{0, 1200, 3.0}, Case{100, 1300, 3.0}, Case{0, -5, 3.0}, Case{0, 1200, 0.0}}) {
    Image layer = randomLayer(20, 20, 0, 0.5, 8);
    Guarded g;
    g.progress.start = c.start;
    g.progress.reserved4 = 77;
    g.progress.end = c.end;
    fx::Raster r = layer.raster();
    ASSERT_EQ(runBorderPassImpl(r, c.radius, kBorderModeOutside, &g.progress, 2), fx::kErrNone);
    EXPECT_EQ(g.progress.start, c.end);
    EXPECT_EQ(g.progress.end, c.end);
    EXPECT_EQ(g.progress.reserved4, 77);
    EXPECT_EQ(g.before, 0x5a5a5a5a);
    EXPECT_EQ(g.after, 0x5a5a5a5a);
  }
}

// Beyond 2^20 pixels in a direction the pass takes its 128-bit route; a
// one-pixel-thin layer reaches that size cheaply, in both orientations. The
// reference is a plain two-way scan for the nearest pixel of the other side.
TEST(BorderPass, LayersLongerThanTwoToTheTwentyMatchAScan) {
  const std::int32_t n = (1 << 20) + 37;
  std::vector<std::uint8_t> alphas(static_cast<std::size_t>(n), 0);
  std::mt19937 rng(5);
  for (std::int32_t i = 0; i < n; ++i) {
    // Long runs with a few isolated pixels, so that distances reach far.
    const bool inside = (i / 200000) % 2 == 1 ? rng() % 5000 != 0 : rng() % 7000 == 0;
    alphas[static_cast<std::size_t>(i)] = inside ? 200 : 40;
  }
  // Nearest index of the other side, smaller index on a tie.
  std::vector<std::int64_t> nearest(static_cast<std::size_t>(n), -1);
  std::int64_t lastIn = -1;
  std::int64_t lastOut = -1;
  for (std::int32_t i = 0; i < n; ++i) {
    const bool inside = alphas[static_cast<std::size_t>(i)] >= 128;
    nearest[static_cast<std::size_t>(i)] = inside ? lastOut : lastIn;
    (inside ? lastIn : lastOut) = i;
  }
  lastIn = -1;
  lastOut = -1;
  for (std::int32_t i = n - 1; i >= 0; --i) {
    const bool inside = alphas[static_cast<std::size_t>(i)] >= 128;
    const std::int64_t below = inside ? lastOut : lastIn;
    std::int64_t &above = nearest[static_cast<std::size_t>(i)];
    if (below >= 0 && (above < 0 || below - i < i - above)) {
      above = below;
    }
    (inside ? lastIn : lastOut) = i;
  }
  const double r = 3000.0;
  for (const bool horizontal : {true, false}) {
    for (const std::int32_t mode : {kBorderModeOutside, kBorderModeAlpha}) {
      Image layer(horizontal ? n : 1, horizontal ? 1 : n);
      for (std::int32_t i = 0; i < n; ++i) {
        (horizontal ? layer.at(i, 0) : layer.at(0, i)) =
            px(alphas[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i),
               static_cast<std::uint8_t>(i >> 8), 9);
      }
      ASSERT_EQ(runPass(layer, r, mode, 0), fx::kErrNone);
      int bad = 0;
      for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t a = alphas[static_cast<std::size_t>(i)];
        const bool inside = a >= 128;
        const std::int64_t from = nearest[static_cast<std::size_t>(i)];
        const double d = std::abs(static_cast<double>(from - i));
        const double s = inside ? d - 0.5 : 0.5 - d;
        std::uint8_t wantAlpha = a;
        std::uint8_t wantRed = static_cast<std::uint8_t>(i);
        if (mode == kBorderModeOutside) {
          wantAlpha = roundHalfUp(std::clamp(255.0 * (0.5 + s / r), 0.0, 255.0));
          if (!inside && wantAlpha > 0) {
            wantRed = static_cast<std::uint8_t>(from);
          }
        } else if (inside) {
          wantAlpha = roundHalfUp(a * std::min(1.0, s / r));
        }
        const fx::Pixel8 &got = horizontal ? layer.at(i, 0) : layer.at(0, i);
        bad += (got.alpha != wantAlpha || got.red != wantRed) ? 1 : 0;
      }
      EXPECT_EQ(bad, 0) << (horizontal ? "one row" : "one column") << ", mode " << mode;
    }
  }
}

TEST(BorderPassThreads, SameOutputForEveryThreadCount) {
  // The sample has soft edges, holes and a hard cut: long envelopes, ties and
  // colour spreading over many row blocks and column strips. The layer of
  // noise sends most rows through the near-row step instead.
  const Image layers[] = {refhost::makeSampleLayer(613, 401), randomLayer(613, 97, 0, 0.5, 11)};
  for (const Image &layer : layers) {
    for (const std::int32_t mode : {kBorderModeOutside, kBorderModeAlpha}) {
      for (const double r : {1.0, 40.0, 500.0}) {
        Image serial = layer;
        ASSERT_EQ(runPass(serial, r, mode, 1), fx::kErrNone);
        for (const refhost::BorderPassRoute &route : kRoutes) {
          Image other = layer;
          ASSERT_EQ(runPass(other, r, mode, 1, route), fx::kErrNone);
          EXPECT_TRUE(other.samePixels(serial)) << "mode " << mode << ", " << routeName(route);
        }
        for (int threads : {2, 8, 0}) {
          Image parallel = layer;
          ASSERT_EQ(runPass(parallel, r, mode, threads), fx::kErrNone);
          EXPECT_TRUE(parallel.samePixels(serial))
              << "mode " << mode << " radius " << r << " threads " << threads;
        }
      }
    }
  }
}

}  // namespace
