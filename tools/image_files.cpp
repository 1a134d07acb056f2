/*
 * Moves images between PNG files and host images, and checks paths for use as input or output. The
 * PNG functions report errors as values; the functions here turn those into a Failure whose exit
 * code tells input from output problems.
 */
#include "tools/image_files.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "refhost/png_io.h"
#include "tools/tool_error.h"

namespace fwtool {

refhost::Image loadImage(const std::string &path, const NoticeSink &notice) {
  refhost::PngReadResult read = refhost::readPng(path);
  if (!read.ok) {
    throw Failure(kExitInput, read.error + "; check the input path and file");
  }
  // The sink may be empty, and calling an empty std::function would throw.
  if (!read.notice.empty() && notice) {
    notice(read.notice);
  }
  refhost::Image image(read.image.width, read.image.height);
  // Copied row by row: the source pixels are packed at exactly width per row, while the host image
  // has its own row stride. The cast comes before the product, so the offset is computed in size_t
  // and not in 32 bits.
  for (std::int32_t y = 0; y < image.height(); ++y) {
    std::memcpy(image.row(y),
                read.image.pixels.data() + static_cast<std::size_t>(y) * image.width(),
                static_cast<std::size_t>(image.width()) * sizeof(fx::Pixel8));
  }
  return image;
}

void checkImageReadable(const std::string &path) {
  const refhost::PngHeader header = refhost::readPngHeader(path);
  if (!header.ok) {
    throw Failure(kExitInput, header.error + "; check the input path and file");
  }
}

void saveImage(const std::string &path, const refhost::Image &image) {
  // Tested first, because row(0) below needs an image that has a row.
  if (image.width() <= 0 || image.height() <= 0) {
    throw Failure(kExitOutput, "cannot write " + path + ": the rendered image is empty");
  }
  const std::string error =
      refhost::writePng(path, image.width(), image.height(), image.row(0), image.rowBytes());
  if (!error.empty()) {
    throw Failure(kExitOutput, error);
  }
}

void checkOutputFolder(const std::string &path) {
  const std::filesystem::path target(path);
  // A bare name such as 'out.png' has no parent path and goes into the current folder.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  // The error_code form does not throw on a file system error; a folder that cannot be examined
  // counts as missing.
  if (!std::filesystem::is_directory(folder, ec)) {
    throw Failure(kExitOutput, "cannot write " + path + ": the folder " + folder.string() +
                                   " does not exist; create it first");
  }
  if (std::filesystem::is_directory(target, ec)) {
    throw Failure(kExitOutput, "cannot write " + path + ": it is a folder; give a file name");
  }
}

bool sameFile(const std::string &a, const std::string &b) {
  std::error_code ec;
  // Compares the files themselves and not the spelling, so 'a.png' and './a.png' are the same. A
  // path that does not exist yet gives false instead of an exception.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace fwtool
