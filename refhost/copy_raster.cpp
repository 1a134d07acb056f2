#include "refhost/copy_raster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "refhost/errors.h"
#include "refhost/thread_pool.h"

namespace refhost {

bool validRaster(const fx::Raster &raster) {
  if (raster.width < 0 || raster.height < 0) {
    return false;
  }
  if (std::int64_t{raster.rowBytes} < std::int64_t{raster.width} * 4) {
    return false;
  }
  return raster.data != nullptr || raster.width == 0 || raster.height == 0;
}

namespace {

// Rows per parallel block: about 256 KB of pixels, so the hand-out cost
// stays small beside the copy.
constexpr std::size_t kBytesPerBlock = std::size_t{1} << 18;

// Below this a copy is over before workers would wake.
constexpr std::size_t kParallelBytes = std::size_t{1} << 20;

// First and one-past-last byte a raster's rows span.
struct ByteSpan {
  std::uintptr_t first = 0;
  std::uintptr_t end = 0;
};

ByteSpan spanOf(const fx::Raster &r, std::int32_t rows, std::size_t rowBytes) {
  const auto first = reinterpret_cast<std::uintptr_t>(r.data);
  const std::size_t last =
      static_cast<std::size_t>(rows - 1) * static_cast<std::size_t>(r.rowBytes) + rowBytes;
  return ByteSpan{first, first + last};
}

}  // namespace

fx::Err copyRasterPixels(const fx::Raster &src, fx::Raster &dst, int threads) {
  if (!validRaster(src) || !validRaster(dst)) {
    return kHostErrBadArgument;
  }
  if (dst.width < src.width || dst.height < src.height) {
    return kHostErrSizeMismatch;
  }
  if (src.width == 0 || src.height == 0) {
    return fx::kErrNone;
  }
  const auto *from = reinterpret_cast<const unsigned char *>(src.data);
  auto *to = reinterpret_cast<unsigned char *>(dst.data);
  const std::size_t bytes = static_cast<std::size_t>(src.width) * sizeof(fx::Pixel8);
  // Unpadded rows form one run of bytes: one call per block lets the C
  // library pick its strategy for the whole run rather than per row.
  const bool packed = static_cast<std::size_t>(src.rowBytes) == bytes &&
                      static_cast<std::size_t>(dst.rowBytes) == bytes;
  const auto copyRows = [&](std::int64_t y0, std::int64_t y1) {
    if (packed) {
      std::memmove(to + static_cast<std::ptrdiff_t>(y0) * dst.rowBytes,
                   from + static_cast<std::ptrdiff_t>(y0) * src.rowBytes,
                   bytes * static_cast<std::size_t>(y1 - y0));
      return;
    }
    for (std::int64_t y = y0; y < y1; ++y) {
      // memmove: a host may hand the same raster as both source and destination.
      std::memmove(to + static_cast<std::ptrdiff_t>(y) * dst.rowBytes,
                   from + static_cast<std::ptrdiff_t>(y) * src.rowBytes, bytes);
    }
  };
  const ByteSpan a = spanOf(src, src.height, bytes);
  const ByteSpan b = spanOf(dst, src.height, bytes);
  const bool overlap = a.first < b.end && b.first < a.end;
  const std::size_t total = bytes * static_cast<std::size_t>(src.height);
  if (overlap && b.first > a.first) {
    // A destination further on than its source is copied from the last row
    // back, as memmove does, so no row is overwritten before it is read.
    for (std::int64_t y = src.height - 1; y >= 0; --y) copyRows(y, y + 1);
    return fx::kErrNone;
  }
  if (overlap || total < kParallelBytes || resolveThreadCount(threads) == 1) {
    copyRows(0, src.height);
    return fx::kErrNone;
  }
  const auto rowsPerBlock =
      static_cast<std::int64_t>(std::max<std::size_t>(1, kBytesPerBlock / bytes));
  parallelBlocks(threads, src.height, rowsPerBlock, copyRows);
  return fx::kErrNone;
}

}  // namespace refhost
