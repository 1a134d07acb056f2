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
  // Optional: incremented by the number of rows finished as blocks complete.
  std::atomic<std::int64_t> *rowsDone = nullptr;
};

// Visits every pixel of dst once, passing the src pixel at the same column and
// row. Errors without calling the routine: kHostErrBadArgument for a
// malformed record or null routine, kHostErrSizeMismatch when src is smaller
// than dst. Stops at the first non-zero code a routine returns and returns
// it; with several threads the code of the lowest row (then lowest column)
// among the rows that ran wins, which is the code a serial run returns.
fx::Err iteratePixelsImpl(const fx::Raster &src, fx::Raster &dst, void *refcon,
                          fx::PixelRoutine routine, const IterateOptions &options);

}  // namespace refhost
