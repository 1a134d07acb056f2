#include "refhost/border_pass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <vector>

#include "refhost/copy_raster.h"
#include "refhost/distance_transform.h"
#include "refhost/errors.h"
#include "refhost/thread_pool.h"

namespace refhost {
namespace {

constexpr std::uint8_t kInsideAlpha = 128;
constexpr std::int32_t kRowsPerBlock = 16;
constexpr std::int32_t kStripColumns = 256;

// Half-up rounding of a value already clamped to 0..255 (exact: the
// fractional part of such a double is representable).
std::uint8_t roundToByte(double v) {
  const auto whole = static_cast<std::int32_t>(v);
  return static_cast<std::uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

std::uint8_t featherAlpha(double s, double radius) {
  const double a = 255.0 * (0.5 + s / radius);
  return roundToByte(std::clamp(a, 0.0, 255.0));
}

double distanceOf(std::int64_t d2) {
  return d2 == kNoFeature ? std::numeric_limits<double>::infinity()
                          : std::sqrt(static_cast<double>(d2));
}

unsigned char *rowBytesAt(fx::Raster &r, std::int32_t y) {
  return reinterpret_cast<unsigned char *>(r.data) + static_cast<std::ptrdiff_t>(y) * r.rowBytes;
}

// Moves progress->start a third of the way along per finished phase.
void reportPhase(fx::BorderProgress *progress, std::int32_t start, std::int32_t end, int phase) {
  if (progress == nullptr) {
    return;
  }
  const std::int64_t span = std::int64_t{end} - start;
  progress->start = static_cast<std::int32_t>(start + span * phase / 3);
}

struct RowWork {
  std::vector<std::uint8_t> cls;
  std::vector<std::int64_t> distance2;
  std::vector<std::int32_t> nearestX;
  RowScratch scratch;
};

void applyRow(fx::Raster &output, std::int32_t y, double radius, std::int32_t mode,
              const std::int32_t *nearestRow, RowWork &work) {
  const std::int32_t width = output.width;
  auto *pixels = reinterpret_cast<fx::Pixel8 *>(rowBytesAt(output, y));
  const std::uint8_t *cls = work.cls.data();
  const std::int64_t *d2 = work.distance2.data();
  if (mode == kBorderModeAlpha) {
    for (std::int32_t x = 0; x < width; ++x) {
      if (cls[x] == 0) {
        continue;
      }
      const double s = distanceOf(d2[x]) - 0.5;
      const double a = static_cast<double>(pixels[x].alpha) * std::min(1.0, s / radius);
      pixels[x].alpha = roundToByte(a);
    }
    return;
  }
  for (std::int32_t x = 0; x < width; ++x) {
    if (cls[x] != 0) {
      pixels[x].alpha = featherAlpha(distanceOf(d2[x]) - 0.5, radius);
      continue;
    }
    const std::uint8_t alpha = featherAlpha(0.5 - distanceOf(d2[x]), radius);
    pixels[x].alpha = alpha;
    if (alpha == 0) {
      continue;
    }
    // The nearest inside pixel keeps its colour in this pass (only its alpha
    // changes, possibly on another thread), so its colour bytes are read one
    // by one and never its alpha.
    const std::int32_t nx = work.nearestX[static_cast<std::size_t>(x)];
    const std::int32_t ny = cls[nx] != 0 ? y : nearestRow[nx];
    const fx::Pixel8 &from = reinterpret_cast<const fx::Pixel8 *>(rowBytesAt(output, ny))[nx];
    pixels[x].red = from.red;
    pixels[x].green = from.green;
    pixels[x].blue = from.blue;
  }
}

fx::Err runPass(fx::Raster &output, double radius, std::int32_t mode, fx::BorderProgress *progress,
                int threads) {
  const std::int32_t width = output.width;
  const std::int32_t height = output.height;
  const std::int32_t start = progress != nullptr ? progress->start : 0;
  const std::int32_t end = progress != nullptr ? progress->end : 0;

  ClassGrid grid;
  grid.base = reinterpret_cast<const std::uint8_t *>(output.data);  // alpha, the first byte
  grid.rowStride = output.rowBytes;
  grid.step = 4;
  grid.threshold = kInsideAlpha;
  grid.width = width;
  grid.height = height;
  std::vector<std::int32_t> nearestRow(static_cast<std::size_t>(width) *
                                       static_cast<std::size_t>(height));
  parallelBlocks(threads, width, kStripColumns, [&](std::int64_t b, std::int64_t e) {
    nearestOtherInColumns(grid, static_cast<std::int32_t>(b), static_cast<std::int32_t>(e),
                          nearestRow.data());
  });
  reportPhase(progress, start, end, 1);

  // Mode 'a' only reworks inside pixels, so it needs only their distances.
  const bool outsideToo = mode == kBorderModeOutside;
  parallelBlocks(threads, height, kRowsPerBlock, [&](std::int64_t b, std::int64_t e) {
    RowWork work;
    work.cls.resize(static_cast<std::size_t>(width));
    work.distance2.resize(static_cast<std::size_t>(width));
    work.nearestX.resize(static_cast<std::size_t>(width));
    for (auto y = static_cast<std::int32_t>(b); y < e; ++y) {
      const auto *alpha = rowBytesAt(output, y);
      bool anyInside = false;
      bool anyOutside = false;
      for (std::int32_t x = 0; x < width; ++x) {
        const std::uint8_t one = alpha[static_cast<std::ptrdiff_t>(x) * 4] >= kInsideAlpha ? 1 : 0;
        work.cls[static_cast<std::size_t>(x)] = one;
        anyInside = anyInside || one != 0;
        anyOutside = anyOutside || one == 0;
      }
      const std::int32_t *rowNearest = nearestRow.data() + static_cast<std::ptrdiff_t>(y) * width;
      if (anyInside) {
        nearestOtherInRow(y, width, height, work.cls.data(), rowNearest, 1, work.scratch,
                          work.distance2.data(), work.nearestX.data());
      }
      if (anyOutside && outsideToo) {
        nearestOtherInRow(y, width, height, work.cls.data(), rowNearest, 0, work.scratch,
                          work.distance2.data(), work.nearestX.data());
      }
      applyRow(output, y, radius, mode, rowNearest, work);
    }
  });
  reportPhase(progress, start, end, 3);
  return fx::kErrNone;
}

}  // namespace

fx::Err runBorderPassImpl(fx::Raster &output, double radius, std::int32_t mode,
                          fx::BorderProgress *progress, int threads) {
  if (!validRaster(output)) {
    return kHostErrBadArgument;
  }
  if (mode != kBorderModeOutside && mode != kBorderModeAlpha) {
    return kHostErrBadMode;
  }
  if (!std::isfinite(radius) || radius > kBorderMaxRadius) {
    radius = kBorderMaxRadius;
  }
  if (radius <= 0.0 || output.width == 0 || output.height == 0) {
    // Nothing to rework: a band of no width leaves every pixel as it is.
    if (progress != nullptr) {
      progress->start = progress->end;
    }
    return fx::kErrNone;
  }
  try {
    return runPass(output, radius, mode, progress, threads);
  } catch (const std::bad_alloc &) {
    return kHostErrOutOfMemory;
  }
}

}  // namespace refhost
