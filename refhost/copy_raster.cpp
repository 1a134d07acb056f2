#include "refhost/copy_raster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// n bytes from `from` to `to` (not overlapping) with stores that bypass the
// caches, for copies of kStreamingCopyBytes and more. Such a frame leaves
// the caches before anything reads it again, and an ordinary store first
// reads its line in: a third of the copy's memory traffic (a 4K copy on all
// cores: 1.8 ms, 1.1 ms streamed). The C library streams only copies larger
// than it takes the whole cache to be, which the blocks of a parallel copy
// never are.
void streamBytes(unsigned char *to, const unsigned char *from, std::size_t n) {
#if defined(__SSE2__)
  const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(to) % 16;
  const std::size_t head = std::min(n, misaligned == 0 ? 0 : 16 - misaligned);
  std::memcpy(to, from, head);
  std::size_t i = head;
  for (; n - i >= 64; i += 64) {
    const auto *in = reinterpret_cast<const __m128i *>(from + i);
    auto *out = reinterpret_cast<__m128i *>(to + i);
    const __m128i a = _mm_loadu_si128(in);
    const __m128i b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2);
    const __m128i d = _mm_loadu_si128(in + 3);
    _mm_stream_si128(out, a);
    _mm_stream_si128(out + 1, b);
    _mm_stream_si128(out + 2, c);
    _mm_stream_si128(out + 3, d);
  }
  for (; n - i >= 16; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i *>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)));
  }
  std::memcpy(to + i, from + i, n - i);
  // Streamed stores are not ordered with later ones; whoever reads the
  // destination next may run on another thread.
  _mm_sfence();
#else
  std::memcpy(to, from, n);
#endif
}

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
  const ByteSpan a = spanOf(src, src.height, bytes);
  const ByteSpan b = spanOf(dst, src.height, bytes);
  const bool overlap = a.first < b.end && b.first < a.end;
  const std::size_t total = bytes * static_cast<std::size_t>(src.height);
  const bool stream = !overlap && total >= kStreamingCopyBytes;
  // memmove where the rasters overlap: a host may hand the same raster as
  // both source and destination, or a shifted view of it.
  const auto copyRun = [&](unsigned char *runTo, const unsigned char *runFrom, std::size_t n) {
    if (stream) {
      streamBytes(runTo, runFrom, n);
    } else {
      std::memmove(runTo, runFrom, n);
    }
  };
  const auto copyRows = [&](std::int64_t y0, std::int64_t y1) {
    if (packed) {
      copyRun(to + static_cast<std::ptrdiff_t>(y0) * dst.rowBytes,
              from + static_cast<std::ptrdiff_t>(y0) * src.rowBytes,
              bytes * static_cast<std::size_t>(y1 - y0));
      return;
    }
    for (std::int64_t y = y0; y < y1; ++y) {
      copyRun(to + static_cast<std::ptrdiff_t>(y) * dst.rowBytes,
              from + static_cast<std::ptrdiff_t>(y) * src.rowBytes, bytes);
    }
  };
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
