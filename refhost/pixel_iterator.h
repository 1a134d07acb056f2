// The host's iteratePixels service: calls a pixel routine once per pixel of
// the destination, in parallel over row blocks.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/records.h"
#include "host/services.h"
#include "host/types.h"

namespace refhost {

struct IterateOptions {
  int threads = 0;  // 0 = all cores, 1 = serial on the calling thread, n = n threads
  // Optional: incremented by each block's row count as the block ends (a
  // block cut short by a failing pixel counts whole).
  std::atomic<std::int64_t> *rowsDone = nullptr;
};

// Visits every pixel of dst once, passing the src pixel at the same column and
// row. Errors without calling the routine: kHostErrBadArgument for a
// malformed record or null routine, kHostErrSizeMismatch when src is smaller
// than dst. Stops at the first non-zero code a routine returns and returns
// it. With several threads, pixels after the first failure may still have
// run on other workers, but every pixel before it runs, and the code of the
// earliest failing pixel (row-major) wins: the code a serial run returns.
fx::Err iteratePixelsImpl(const fx::Raster &src, fx::Raster &dst, void *refcon,
                          fx::PixelRoutine routine, const IterateOptions &options);

}  // namespace refhost
