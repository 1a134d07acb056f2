// Exact squared Euclidean distance transform with nearest-feature positions,
// in linear time (a column pass, then a lower-envelope row pass).
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace refhost {

// Marks which pixels are features; nothing else is read.
struct FeatureMask {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> isFeature;  // width * height, row-major, 1 = feature
};

// Result per pixel, row-major. When no feature exists, distance2 is
// kNoFeature and nearestX/nearestY are -1.
struct DistanceField {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::int64_t> distance2;
  std::vector<std::int32_t> nearestX;
  std::vector<std::int32_t> nearestY;
};

inline constexpr std::int64_t kNoFeature = std::numeric_limits<std::int64_t>::max();

// For every pixel, the squared distance between pixel centres to the nearest
// feature pixel and that feature's position. Ties go to the smallest column,
// then the smallest row. threads as IterateOptions (0 = all cores).
DistanceField distanceTransform(const FeatureMask &mask, int threads);

}  // namespace refhost
