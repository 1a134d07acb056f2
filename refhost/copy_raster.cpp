#include "refhost/copy_raster.h"

#include <cstddef>
#include <cstring>

#include "refhost/errors.h"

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

fx::Err copyRasterPixels(const fx::Raster &src, fx::Raster &dst) {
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
  for (std::int32_t y = 0; y < src.height; ++y) {
    // memmove: a host may hand the same raster as both source and destination.
    std::memmove(to + static_cast<std::ptrdiff_t>(y) * dst.rowBytes,
                 from + static_cast<std::ptrdiff_t>(y) * src.rowBytes, bytes);
  }
  return fx::kErrNone;
}

}  // namespace refhost
