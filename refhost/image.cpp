#include "refhost/image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace refhost {

Image::Image() = default;

Image::Image(std::int32_t width, std::int32_t height, std::int32_t padPixels)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const std::int64_t stride = std::int64_t{width_} + std::max(padPixels, 0);
  // rowBytes travels as a signed 32-bit field, so a row must fit in it.
  if (stride * 4 > std::numeric_limits<std::int32_t>::max()) {
    throw std::length_error("image row too wide for a raster");
  }
  stride_ = static_cast<std::int32_t>(stride);
  pixels_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_));
}

std::int32_t Image::width() const {
  return width_;
}

std::int32_t Image::height() const {
  return height_;
}

std::int32_t Image::rowBytes() const {
  return stride_ * 4;
}

fx::Pixel8 &Image::at(std::int32_t x, std::int32_t y) {
  return row(y)[x];
}

const fx::Pixel8 &Image::at(std::int32_t x, std::int32_t y) const {
  return row(y)[x];
}

fx::Pixel8 *Image::row(std::int32_t y) {
  return pixels_.data() + static_cast<std::ptrdiff_t>(y) * stride_;
}

const fx::Pixel8 *Image::row(std::int32_t y) const {
  return pixels_.data() + static_cast<std::ptrdiff_t>(y) * stride_;
}

fx::Raster Image::raster() const {
  fx::Raster r{};
  // A Raster is the host's writable view; the module and services write
  // through it, so the const of this accessor does not extend to the pixels.
  r.data = pixels_.empty() ? nullptr : const_cast<fx::Pixel8 *>(pixels_.data());
  r.rowBytes = rowBytes();
  r.width = width_;
  r.height = height_;
  return r;
}

void Image::clearPixels() {
  std::fill(pixels_.begin(), pixels_.end(), fx::Pixel8{});
}

bool Image::samePixels(const Image &other) const {
  if (width_ != other.width_ || height_ != other.height_) {
    return false;
  }
  for (std::int32_t y = 0; y < height_; ++y) {
    if (width_ > 0 && std::memcmp(row(y), other.row(y),
                                  static_cast<std::size_t>(width_) * sizeof(fx::Pixel8)) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace refhost
