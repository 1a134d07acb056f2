// The tool's image files: PNGs read into host images and host images written
// out whole, with failures turned into the tool's exit codes.
#pragma once

#include <functional>
#include <string>

#include "refhost/image.h"

namespace fwtool {

using NoticeSink = std::function<void(const std::string &)>;

// Throws Failure (input) naming the file. A conversion notice goes to `notice`.
refhost::Image loadImage(const std::string &path, const NoticeSink &notice);
// Checks that the file is there and is a PNG, without decoding it.
void checkImageReadable(const std::string &path);
// Throws Failure (output) naming the file; a failed write leaves no file.
void saveImage(const std::string &path, const refhost::Image &image);
// Throws Failure (output) when the folder `path` would go in does not exist.
void checkOutputFolder(const std::string &path);
// Both name the same existing file.
bool sameFile(const std::string &a, const std::string &b);

}  // namespace fwtool
