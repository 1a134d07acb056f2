// PNG files in and out of the host's pixel order (alpha, red, green, blue).
// Every PNG colour type and bit depth is read as 8-bit RGBA; files are written
// as 8-bit RGBA. Failures come back as values with a message naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/types.h"

namespace refhost {

// An image in the host's pixel order, rows packed without padding.
struct PngPixels {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<fx::Pixel8> pixels;  // width * height, row 0 first
};

struct PngReadResult {
  bool ok = false;
  std::string error;   // one line naming the file, when !ok
  std::string notice;  // one line when the file was converted to 8-bit RGBA, else empty
  PngPixels image;
};

// What a file holds, without decoding its pixels.
struct PngHeader {
  bool ok = false;
  std::string error;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The largest side accepted on reading, so that a hostile header cannot ask
// for an enormous allocation.
inline constexpr std::int32_t kPngMaxSide = 32768;
inline constexpr std::int64_t kPngMaxPixels = std::int64_t{1} << 28;

PngReadResult readPng(const std::string &path);
PngHeader readPngHeader(const std::string &path);

// Writes `height` rows of `width` pixels starting at `data`, `rowBytes` apart,
// to a temporary file beside `path` and renames it into place, so `path`
// holds either its old content or the complete new image, never a part.
// Returns an empty string on success, else a one-line message.
std::string writePng(const std::string &path, std::int32_t width, std::int32_t height,
                     const fx::Pixel8 *data, std::int32_t rowBytes);

}  // namespace refhost
