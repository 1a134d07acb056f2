// An owned 8-bit alpha-first image with optional row padding, and a Raster
// view of it for handing to a module.
#pragma once

#include <cstdint>
#include <vector>

#include "host/records.h"
#include "host/types.h"

namespace refhost {

class Image {
 public:
  Image();
  // Negative sizes are treated as 0; padPixels adds unused pixels at the end
  // of each row so that rowBytes exceeds 4 * width.
  Image(std::int32_t width, std::int32_t height, std::int32_t padPixels = 0);

  std::int32_t width() const;
  std::int32_t height() const;
  std::int32_t rowBytes() const;

  fx::Pixel8 &at(std::int32_t x, std::int32_t y);
  const fx::Pixel8 &at(std::int32_t x, std::int32_t y) const;
  fx::Pixel8 *row(std::int32_t y);
  const fx::Pixel8 *row(std::int32_t y) const;

  // A Raster viewing this image (data null when empty). The view stays valid
  // while the image lives and is not reassigned.
  fx::Raster raster() const;

  // Every byte, padding included, to 0.
  void clearPixels();

  // Sizes and visible pixels equal (padding ignored).
  bool samePixels(const Image &other) const;

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t stride_ = 0;  // pixels per row, width_ + padding
  std::vector<fx::Pixel8> pixels_;
};

}  // namespace refhost
