#include "refhost/sample_layer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>

#include "refhost/resolution.h"

namespace {

using refhost::Image;
using refhost::makeSampleLayer;

std::uint64_t fnv1a(const Image &image) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::int32_t y = 0; y < image.height(); ++y) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.row(y));
    for (std::int32_t i = 0; i < image.width() * 4; ++i) {
      h = (h ^ bytes[i]) * 1099511628211ull;
    }
  }
  return h;
}

TEST(SampleLayer, AnySizeIncludingEmptyAndOnePixel) {
  for (const auto &size : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}, std::pair{1, 1},
                           std::pair{1, 40}, std::pair{333, 2}, std::pair{37, 29}}) {
    const Image a = makeSampleLayer(size.first, size.second);
    EXPECT_EQ(a.width(), size.first);
    EXPECT_EQ(a.height(), size.second);
    EXPECT_TRUE(a.samePixels(makeSampleLayer(size.first, size.second)));
  }
  EXPECT_EQ(makeSampleLayer(-4, 3).width(), 0);
}

struct Features {
  int opaque = 0;
  int soft = 0;       // strictly between clear and opaque
  int hardSteps = 0;  // horizontally adjacent 255 and 0
  std::set<std::uint32_t> colours;
};

Features survey(const Image &image) {
  Features f;
  for (std::int32_t y = 0; y < image.height(); ++y) {
    for (std::int32_t x = 0; x < image.width(); ++x) {
      const fx::Pixel8 &p = image.at(x, y);
      f.opaque += p.alpha == 255 ? 1 : 0;
      f.soft += (p.alpha > 0 && p.alpha < 255) ? 1 : 0;
      if (x > 0) {
        const int left = image.at(x - 1, y).alpha;
        f.hardSteps += ((left == 255 && p.alpha == 0) || (left == 0 && p.alpha == 255)) ? 1 : 0;
      }
      if (p.alpha == 255) {
        f.colours.insert(std::uint32_t{p.red} << 16 | std::uint32_t{p.green} << 8 | p.blue);
      }
    }
  }
  return f;
}

TEST(SampleLayer, HasSoftAndHardEdgesColourHolesAndClearSurroundings) {
  for (const auto &size : {std::pair{256, 256}, std::pair{640, 360}, std::pair{300, 500}}) {
    SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
    const std::int32_t w = size.first;
    const std::int32_t h = size.second;
    const Image image = makeSampleLayer(w, h);
    const Features f = survey(image);
    EXPECT_GT(f.opaque, w * h / 10);
    EXPECT_GT(f.soft, w + h);    // a feathered outline all round
    EXPECT_GE(f.hardSteps, 20);  // the slot's sides
    EXPECT_GT(f.colours.size(), 100u);
    for (const auto &[x, y] :
         {std::pair{0, 0}, std::pair{w - 1, 0}, std::pair{0, h - 1}, std::pair{w - 1, h - 1}}) {
      EXPECT_EQ(image.at(x, y).alpha, 0) << "corner " << x << "," << y;
    }
    // The centre is a hole: clear, with opaque shape on both sides of it.
    EXPECT_EQ(image.at(w / 2, h / 2).alpha, 0);
    int opaqueLeft = 0;
    int opaqueRight = 0;
    for (std::int32_t x = 0; x < w; ++x) {
      const bool opaque = image.at(x, h / 2).alpha == 255;
      opaqueLeft += (opaque && x < w / 2) ? 1 : 0;
      opaqueRight += (opaque && x > w / 2) ? 1 : 0;
    }
    EXPECT_GT(opaqueLeft, 0);
    EXPECT_GT(opaqueRight, 0);
  }
}

// Defined in normalised coordinates: a sample made at half size is close to
// the full one box-filtered down (only the edges' sampling differs).
TEST(SampleLayer, TheSamePictureAtEveryResolution) {
  const Image full = refhost::downscaleBox(makeSampleLayer(480, 320), 2);
  const Image half = makeSampleLayer(240, 160);
  ASSERT_EQ(full.width(), half.width());
  ASSERT_EQ(full.height(), half.height());
  long total = 0;
  int far = 0;
  for (std::int32_t y = 0; y < half.height(); ++y) {
    for (std::int32_t x = 0; x < half.width(); ++x) {
      const int d = std::abs(full.at(x, y).alpha - half.at(x, y).alpha);
      total += d;
      far += d > 64 ? 1 : 0;
    }
  }
  EXPECT_LT(static_cast<double>(total) / (half.width() * half.height()), 2.0);
  EXPECT_LT(far, half.width());  // only along the hard-edged slot
}

// Guards the picture against unintended change: the renders of the sample
// that other tests keep as goldens depend on every byte of it.
TEST(SampleLayer, GoldenHash) {
  EXPECT_EQ(fnv1a(makeSampleLayer(97, 61)), 7068277864293172569u);
  EXPECT_EQ(fnv1a(makeSampleLayer(1920, 1080)), 2392577584138406428u);
}

}  // namespace
