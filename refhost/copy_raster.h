// The host's copyRaster service: the whole source into the destination.
#pragma once

#include <cstddef>

#include "host/records.h"
#include "host/types.h"

namespace refhost {

// True when the record can be read without undefined behaviour: non-negative
// sizes, rowBytes >= 4 * width, and data present whenever there are pixels.
bool validRaster(const fx::Raster &raster);

// Copies every pixel of src into the same column and row of dst. An error
// (kHostErrBadArgument) when a record is malformed, kHostErrSizeMismatch when
// dst is smaller than src in either direction. Pixels of dst beyond src are
// left as they were. `threads` as IterateOptions (0 = all cores). Rasters
// whose bytes overlap are copied on the calling thread as if through a
// temporary, so a raster onto itself or onto a shifted view of it is safe.
fx::Err copyRasterPixels(const fx::Raster &src, fx::Raster &dst, int threads = 1);

// Copies of at least this many pixel bytes, between rasters that do not
// overlap, write with stores that bypass the caches: frames this large
// (a 4K frame is 33 MB) leave them before they are read again. A 1080p
// frame (8 MB) streamed ran no faster on an 8 MB cache, and a larger cache
// would keep it. The bytes are the same either way.
inline constexpr std::size_t kStreamingCopyBytes = std::size_t{16} << 20;

}  // namespace refhost
