#include "refhost/pixel_iterator.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <mutex>
#include <type_traits>

#include "refhost/copy_raster.h"
#include "refhost/errors.h"
#include "refhost/thread_pool.h"

namespace refhost {
namespace {

// Rows per block: about 4K pixels (one row of a 4K frame). Where the noise
// runs under most pixels a row costs up to 0.4 ms; with blocks eight times
// larger the last blocks of a frame left most cores idle. Frames whose pixels
// mostly exit ran no slower with the smaller blocks.
constexpr std::int64_t kPixelsPerBlock = 4096;

constexpr std::int64_t kNoError = std::numeric_limits<std::int64_t>::max();

// The earliest failing pixel (row-major index) and its code. Recording keeps
// the smallest index, so the code returned is the one a serial run returns.
struct FirstError {
  std::atomic<std::int64_t> index{kNoError};
  std::mutex lock;
  fx::Err code = fx::kErrNone;

  void record(std::int64_t at, fx::Err err) {
    const std::lock_guard<std::mutex> guard(lock);
    if (at < index.load(std::memory_order_relaxed)) {
      code = err;
      index.store(at, std::memory_order_relaxed);
    }
  }
};

const fx::Pixel8 *rowOf(const fx::Raster &r, std::int32_t y) {
  return reinterpret_cast<const fx::Pixel8 *>(reinterpret_cast<const unsigned char *>(r.data) +
                                              static_cast<std::ptrdiff_t>(y) * r.rowBytes);
}

fx::Pixel8 *rowOf(fx::Raster &r, std::int32_t y) {
  return reinterpret_cast<fx::Pixel8 *>(reinterpret_cast<unsigned char *>(r.data) +
                                        static_cast<std::ptrdiff_t>(y) * r.rowBytes);
}

// Calls the routine over rows [y0, y1); stops at the first failing pixel or
// once an earlier pixel is known to have failed.
void runRows(const fx::Raster &src, fx::Raster &dst, void *refcon, fx::PixelRoutine routine,
             std::int32_t y0, std::int32_t y1, FirstError &error) {
  const std::int32_t width = dst.width;
  for (std::int32_t y = y0; y < y1; ++y) {
    const std::int64_t rowStart = std::int64_t{y} * width;
    if (error.index.load(std::memory_order_relaxed) < rowStart) {
      return;
    }
    const fx::Pixel8 *in = rowOf(src, y);
    fx::Pixel8 *out = rowOf(dst, y);
    // Calls the routine at column x + k; false once it has failed there.
    // The column is formed from x and the constant k again where the call
    // fails, so no register is kept for it across the call.
    const auto visit = [&](std::int32_t x, auto k) {
      const fx::Err err = routine(refcon, x + k(), y, in + x + k(), out + x + k());
      if (err == fx::kErrNone) [[likely]] {
        return true;
      }
      error.record(rowStart + x + k(), err);
      return false;
    };
    using K0 = std::integral_constant<std::int32_t, 0>;
    using K1 = std::integral_constant<std::int32_t, 1>;
    using K2 = std::integral_constant<std::int32_t, 2>;
    using K3 = std::integral_constant<std::int32_t, 3>;
    // Four calls per step: with one, the loop's own branch adds about a
    // cycle to each call (width >= 1 here, so width - 3 cannot overflow).
    std::int32_t x = 0;
    for (; x < width - 3; x += 4) {
      if (!visit(x, K0{}) || !visit(x, K1{}) || !visit(x, K2{}) || !visit(x, K3{})) {
        return;
      }
    }
    for (; x < width; ++x) {
      if (!visit(x, K0{})) {
        return;
      }
    }
  }
}

}  // namespace

fx::Err iteratePixelsImpl(const fx::Raster &src, fx::Raster &dst, void *refcon,
                          fx::PixelRoutine routine, const IterateOptions &options) {
  if (routine == nullptr || !validRaster(src) || !validRaster(dst)) {
    return kHostErrBadArgument;
  }
  if (src.width < dst.width || src.height < dst.height) {
    return kHostErrSizeMismatch;
  }
  if (dst.width == 0 || dst.height == 0) {
    return fx::kErrNone;
  }
  FirstError error;
  const std::int64_t rowsPerBlock = std::max<std::int64_t>(1, kPixelsPerBlock / dst.width);
  parallelBlocks(options.threads, dst.height, rowsPerBlock,
                 [&](std::int64_t begin, std::int64_t end) {
                   runRows(src, dst, refcon, routine, static_cast<std::int32_t>(begin),
                           static_cast<std::int32_t>(end), error);
                   if (options.rowsDone != nullptr) {
                     options.rowsDone->fetch_add(end - begin, std::memory_order_relaxed);
                   }
                 });
  const std::lock_guard<std::mutex> guard(error.lock);
  return error.code;
}

}  // namespace refhost
