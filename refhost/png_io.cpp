/*
 * Reads PNG files into 8-bit alpha-first pixels and writes such pixels out as RGBA PNGs through
 * libpng. Both readers open the file, check its signature and run the header phase; the full
 * reader then allocates the image and runs the row phase. A libpng failure jumps back into the
 * phase function that was running, which returns false, and the text left in the handles' sink
 * goes into the returned message. Writing encodes to a temporary file beside the target and
 * renames it over the target once encoding, flushing and closing have all succeeded.
 */
#include "refhost/png_io.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace refhost {
namespace {

// libpng reports errors by longjmp. Every function that calls setjmp below
// holds only plain data, so a jump never skips a destructor.
struct ErrorSink {
  // A fixed array keeps this plain data; longer libpng texts are cut to 159 characters.
  char message[160];
};

// Must not return, as libpng cannot continue after an error. The text is copied before the jump
// because it may lie in a stack buffer that the jump discards.
[[noreturn]] void onPngError(png_structp png, png_const_charp text) {
  auto *sink = static_cast<ErrorSink *>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", text != nullptr ? text : "error");
  png_longjmp(png, 1);
}

// Given to libpng so that warnings are dropped; with no handler it would print them to stderr.
void onPngWarning(png_structp, png_const_charp) {}

std::string errnoText(int code) {
  return std::error_code(code, std::generic_category()).message();
}

// The null defaults let closeReading release a half-opened set. libpng keeps the address of sink,
// so the struct must stay in place while png exists.
struct ReadHandles {
  std::FILE *file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ErrorSink sink = {};
};

// The fields describe the image as stored in the file, except rowBytes, which stays 0 when the
// header phase stops early.
struct SourceFormat {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  bool hasTransparency = false;  // a tRNS chunk
  png_size_t rowBytes = 0;       // after the transforms
};

// The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
bool sizeAccepted(const SourceFormat &f) {
  return f.width <= static_cast<png_uint_32>(kPngMaxSide) &&
         f.height <= static_cast<png_uint_32>(kPngMaxSide) &&
         static_cast<std::int64_t>(f.width) * f.height <= kPngMaxPixels;
}

// Names the limit the image passes: a side, or else the pixels in all.
std::string tooLargeText(const std::string &path, const SourceFormat &f) {
  // Called once sizeAccepted has refused the image, so if neither side is too long the pixel count
  // must be.
  const bool sideTooLong = f.width > static_cast<png_uint_32>(kPngMaxSide) ||
                           f.height > static_cast<png_uint_32>(kPngMaxSide);
  const std::string limit = sideTooLong ? std::to_string(kPngMaxSide) + " a side"
                                        : std::to_string(kPngMaxPixels) + " pixels in all";
  return path + " is too large (" + std::to_string(f.width) + "x" + std::to_string(f.height) +
         " pixels; at most " + limit + ")";
}

// Reads the header and sets the transforms that turn any input into 8-bit
// alpha-first pixels. With headerOnly, stops after the header.
bool readInfoPhase(ReadHandles *h, SourceFormat *out, bool headerOnly) {
  // Returns 0 when first called and 1 when onPngError jumps here. Each phase sets its own target,
  // since a target dies with the function that set it.
  if (setjmp(png_jmpbuf(h->png))) {
    return false;
  }
  png_init_io(h->png, h->file);
  png_read_info(h->png, h->info);
  out->width = png_get_image_width(h->png, h->info);
  out->height = png_get_image_height(h->png, h->info);
  out->bitDepth = png_get_bit_depth(h->png, h->info);
  out->colorType = png_get_color_type(h->png, h->info);
  out->hasTransparency = png_get_valid(h->png, h->info, PNG_INFO_tRNS) != 0;
  // An oversized image also returns true, with no transforms set, so callers must check
  // sizeAccepted again before using the result.
  if (headerOnly || !sizeAccepted(*out)) {
    return true;
  }
  const int type = out->colorType;
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(h->png);
  }
  // Palette images have the colour bit set and skip this. Grey samples are scaled, not just
  // widened: a 1-bit 1 becomes 255.
  if ((type & PNG_COLOR_MASK_COLOR) == 0 && out->bitDepth < 8) {
    png_set_expand_gray_1_2_4_to_8(h->png);
  }
  if (out->hasTransparency) {
    png_set_tRNS_to_alpha(h->png);
  }
  // Scales to the nearest 8-bit value instead of dropping the low byte.
  if (out->bitDepth == 16) {
    png_set_scale_16(h->png);
  }
  if ((type & PNG_COLOR_MASK_COLOR) == 0) {
    png_set_gray_to_rgb(h->png);
  }
  // Alpha first in memory: an added opaque alpha goes in front; a stored one
  // is swapped there (libpng adds the filler after swapping, so never both).
  if ((type & PNG_COLOR_MASK_ALPHA) == 0 && !out->hasTransparency) {
    png_set_add_alpha(h->png, 0xFF, PNG_FILLER_BEFORE);
  } else {
    png_set_swap_alpha(h->png);
  }
  // Lets png_read_image merge the passes of an interlaced file; it has to be requested before the
  // update below.
  png_set_interlace_handling(h->png);
  // Applies the transforms to info, so the row size read next is the converted one: an 8-bit grey
  // row 100 pixels wide goes from 100 bytes to 400.
  png_read_update_info(h->png, h->info);
  out->rowBytes = png_get_rowbytes(h->png, h->info);
  return true;
}

bool readRowsPhase(ReadHandles *h, png_bytepp rows) {
  if (setjmp(png_jmpbuf(h->png))) {
    return false;
  }
  png_read_image(h->png, rows);
  // Reads on to the end chunk, so a file cut off after its pixel data still fails.
  png_read_end(h->png, nullptr);
  return true;
}

const char *colorTypeName(int type, bool transparency) {
  switch (type) {
    case PNG_COLOR_TYPE_GRAY:
      return transparency ? "grey with a transparent colour" : "grey";
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return "grey+alpha";
    case PNG_COLOR_TYPE_RGB:
      return transparency ? "RGB with a transparent colour" : "RGB";
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return "RGBA";
    case PNG_COLOR_TYPE_PALETTE:
      return transparency ? "palette with transparency" : "palette";
    default:
      return "unknown";
  }
}

// Opens `path`, checks the signature and creates the libpng read handles.
// Returns an empty string on success.
std::string openForReading(const std::string &path, ReadHandles *h) {
  // On failure, whatever was opened stays in h, so the caller runs closeReading after either
  // result.
  h->file = std::fopen(path.c_str(), "rb");
  if (h->file == nullptr) {
    return "cannot read " + path + ": " + errnoText(errno);
  }
  png_byte signature[8] = {};
  const std::size_t got = std::fread(signature, 1, sizeof signature, h->file);
  // A file shorter than eight bytes, even an empty one, is reported as not a PNG.
  if (got != sizeof signature || png_sig_cmp(signature, 0, sizeof signature) != 0) {
    return path + " is not a PNG file";
  }
  h->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &h->sink, onPngError, onPngWarning);
  if (h->png != nullptr) {
    h->info = png_create_info_struct(h->png);
  }
  if (h->png == nullptr || h->info == nullptr) {
    return "cannot read " + path + ": out of memory";
  }
  // The signature has already been consumed; without this libpng would look for it at byte 8 and
  // reject the file.
  png_set_sig_bytes(h->png, sizeof signature);
  return {};
}

void closeReading(ReadHandles *h) {
  if (h->png != nullptr) {
    png_destroy_read_struct(&h->png, h->info != nullptr ? &h->info : nullptr, nullptr);
  }
  if (h->file != nullptr) {
    std::fclose(h->file);
  }
}

std::string corruptText(const std::string &path, const ErrorSink &sink) {
  return path + " is a corrupt or truncated PNG (" + sink.message + ")";
}

// The permission bits a newly created file gets: 0666 less the umask. Read
// from /proc because calling umask() to learn it would change it for every
// thread for a moment.
mode_t newFileMode() {
  // Used when the status file cannot be read or has no such line; it gives mode 0644.
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      // Skips the six characters of the label; strtoul then passes over the blank and reads octal,
      // so "0022" gives 0666 & ~022 = 0644.
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      break;
    }
  }
  return static_cast<mode_t>(0666 & ~mask);
}

// The file is borrowed from writePng, which closes it; encodeInto destroys just the libpng
// structs.
struct WriteHandles {
  std::FILE *file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ErrorSink sink = {};
};

bool writePhase(WriteHandles *h, png_uint_32 width, png_uint_32 height, png_bytepp rows) {
  if (setjmp(png_jmpbuf(h->png))) {
    return false;
  }
  png_init_io(h->png, h->file);
  png_set_IHDR(h->png, h->info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(h->png, h->info);
  png_set_swap_alpha(h->png);  // ARGB in memory, RGBA in the file
  png_write_image(h->png, rows);
  png_write_end(h->png, nullptr);
  return true;
}

// Encodes into the already open temporary file. Returns an empty string on
// success.
std::string encodeInto(std::FILE *file, const std::string &path, std::int32_t width,
                       std::int32_t height, const fx::Pixel8 *data, std::int32_t rowBytes) {
  WriteHandles h;
  h.file = file;
  h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &h.sink, onPngError, onPngWarning);
  if (h.png != nullptr) {
    h.info = png_create_info_struct(h.png);
  }
  std::string error;
  if (h.png == nullptr || h.info == nullptr) {
    error = "cannot write " + path + ": out of memory";
  } else {
    // The vector lives here and not in writePhase, so a jump out of libpng cannot skip its
    // destructor.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // libpng copies each row before its transforms, so it never writes here.
    auto *base = const_cast<png_bytep>(reinterpret_cast<const png_byte *>(data));
    for (std::size_t y = 0; y < rows.size(); ++y) {
      // Rows may carry padding: with width 3 and rowBytes 16, row 2 starts at byte 32 and 12 bytes
      // of it are written.
      rows[y] = base + y * static_cast<std::size_t>(rowBytes);
    }
    if (!writePhase(&h, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                    rows.data())) {
      error = "cannot write " + path + ": " + h.sink.message;
    }
  }
  if (h.png != nullptr) {
    png_destroy_write_struct(&h.png, h.info != nullptr ? &h.info : nullptr);
  }
  return error;
}

}  // namespace

// Applies the same size limits as readPng but decodes no pixels, so damage after the header goes
// unnoticed here.
PngHeader readPngHeader(const std::string &path) {
  PngHeader result;
  ReadHandles h;
  SourceFormat format;
  result.error = openForReading(path, &h);
  if (result.error.empty()) {
    if (!readInfoPhase(&h, &format, true)) {
      result.error = corruptText(path, h.sink);
    } else if (!sizeAccepted(format)) {
      result.error = tooLargeText(path, format);
    } else {
      result.ok = true;
      result.width = static_cast<std::int32_t>(format.width);
      result.height = static_cast<std::int32_t>(format.height);
    }
  }
  closeReading(&h);
  return result;
}

PngReadResult readPng(const std::string &path) {
  PngReadResult result;
  ReadHandles h;
  SourceFormat format;
  result.error = openForReading(path, &h);
  if (result.error.empty()) {
    if (!readInfoPhase(&h, &format, false)) {
      result.error = corruptText(path, h.sink);
    } else if (!sizeAccepted(format)) {
      // Refused before the pixel buffer is allocated, so a huge size claimed in a header costs no
      // memory.
      result.error = tooLargeText(path, format);
    } else if (format.rowBytes != static_cast<png_size_t>(format.width) * 4) {
      // The row pointers below step by rowBytes through a buffer of four bytes per pixel; a larger
      // row would run past its end.
      result.error = path + ": unexpected row layout after conversion";
    } else {
      result.image.width = static_cast<std::int32_t>(format.width);
      result.image.height = static_cast<std::int32_t>(format.height);
      result.image.pixels.resize(static_cast<std::size_t>(format.width) * format.height);
      std::vector<png_bytep> rows(format.height);
      auto *base = reinterpret_cast<png_bytep>(result.image.pixels.data());
      for (std::size_t y = 0; y < rows.size(); ++y) {
        rows[y] = base + y * format.rowBytes;
      }
      if (readRowsPhase(&h, rows.data())) {
        result.ok = true;
        // Anything not stored as plain 8-bit RGBA still succeeds, but the notice tells the caller
        // that the pixels were converted.
        if (format.bitDepth != 8 || format.colorType != PNG_COLOR_TYPE_RGB_ALPHA ||
            format.hasTransparency) {
          result.notice = path + ": " + std::to_string(format.bitDepth) + "-bit " +
                          colorTypeName(format.colorType, format.hasTransparency) +
                          " converted to 8-bit RGBA";
        }
      } else {
        result.error = corruptText(path, h.sink);
        // Drops the partly decoded rows, so a failed result holds no image.
        result.image = PngPixels{};
      }
    }
  }
  closeReading(&h);
  return result;
}

std::string writePng(const std::string &path, std::int32_t width, std::int32_t height,
                     const fx::Pixel8 *data, std::int32_t rowBytes) {
  if (width <= 0 || height <= 0 || data == nullptr) {
    return "cannot write " + path + ": the image is empty";
  }
  // Dividing avoids the overflow that width * 4 could hit. For width 100, 399 / 4 = 99 is refused
  // and 400 passes; a negative rowBytes is refused too.
  if (rowBytes / 4 < width) {
    return "cannot write " + path + ": rows are shorter than the width";
  }
  const std::filesystem::path target(path);
  // The temporary file shares the target's folder because rename cannot cross file systems. A bare
  // "out.png" has no parent and uses ".".
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string tempName(1, '.');
  tempName += target.filename().string();
  tempName += ".tmp-XXXXXX";
  std::string temp = (folder / tempName).string();
  // Replaces the X's in temp with the name it chose, which the later rename and unlink rely on.
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    return "cannot write " + path + ": " + errnoText(errno);
  }
  // mkstemp creates the file as 0600, and the rename would carry that mode over to the target.
  fchmod(fd, newFileMode());
  std::FILE *file = fdopen(fd, "wb");
  if (file == nullptr) {
    // Saved first, since close and unlink may overwrite errno.
    const int code = errno;
    close(fd);
    unlink(temp.c_str());
    return "cannot write " + path + ": " + errnoText(code);
  }
  std::string error = encodeInto(file, path, width, height, data, rowBytes);
  // Buffered bytes may reach the disk only now, so a full disk can first show here. An earlier
  // encoding error is kept as the message.
  if (std::fflush(file) != 0 && error.empty()) {
    error = "cannot write " + path + ": " + errnoText(errno);
  }
  // The close stands first in the condition so that it runs even after an error; it also closes
  // fd.
  if (std::fclose(file) != 0 && error.empty()) {
    error = "cannot write " + path + ": " + errnoText(errno);
  }
  // Replaces an existing target in one step; until then the old file is untouched.
  if (error.empty() && std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + errnoText(errno);
  }
  if (!error.empty()) {
    unlink(temp.c_str());
  }
  return error;
}

}  // namespace refhost
