/*
 * Exercises refhost's PNG reader and writer through real files in a directory that belongs to one
 * test. Input files come from libpng directly, or are assembled byte by byte when the header must
 * claim more pixels than are stored, and written output is decoded by a separate libpng reader.
 * That independence matters: a channel swap made in both writePng and readPng would cancel out in
 * a plain round trip. The libpng calls that can fail sit in small phase functions that catch
 * longjmp, while their callers own the file, the libpng structs and the buffers and release them
 * afterwards.
 */
#include "refhost/png_io.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A PNG as the file stores it, written with libpng directly so that every
// colour type and bit depth can be produced.
struct RawPng {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  bool interlaced = false;
  std::vector<png_color> palette;  // for PNG_COLOR_TYPE_PALETTE
  // One alpha per palette entry, starting at entry 0. The list may be shorter than the palette;
  // libpng treats the entries beyond it as opaque.
  std::vector<png_byte> paletteAlpha;
  bool hasTransparentColor = false;  // tRNS for grey or RGB
  png_color_16 transparentColor = {};
  std::vector<std::vector<png_byte>> rows;  // packed as the file stores them, big-endian 16-bit
};

// A libpng error jumps back to the setjmp below and turns into a false result. The function holds
// only pointers and plain values, because longjmp must not skip over C++ destructors. Nothing is
// released here on either path; writeRaw does that.
bool writeRawPhase(png_structp png, png_infop info, std::FILE *file, const RawPng *raw,
                   png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(raw->width),
               static_cast<png_uint_32>(raw->height), raw->bitDepth, raw->colorType,
               raw->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency have to be set before png_write_info, which writes their chunks ahead
  // of the image data.
  if (!raw->palette.empty()) {
    png_set_PLTE(png, info, raw->palette.data(), static_cast<int>(raw->palette.size()));
  }
  if (!raw->paletteAlpha.empty()) {
    png_set_tRNS(png, info, raw->paletteAlpha.data(), static_cast<int>(raw->paletteAlpha.size()),
                 nullptr);
  }
  if (raw->hasTransparentColor) {
    png_set_tRNS(png, info, nullptr, 0, &raw->transparentColor);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// Takes its own copy of the image because libpng wants non-const row pointers. A failed ASSERT
// here returns from this helper alone, so the calling test carries on and meets a missing or
// incomplete file.
void writeRaw(const std::string &path, RawPng raw) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // These point into raw.rows, so neither that vector nor its rows may be resized until the write
  // has finished.
  std::vector<png_bytep> rows;
  for (auto &row : raw.rows) {
    rows.push_back(row.data());
  }
  const bool ok = writeRawPhase(png, info, file, &raw, rows.data());
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  // Checked last, so that a failed write still destroys the structs and closes the file.
  ASSERT_TRUE(ok);
}

// Most significant byte first, as PNG stores its integers: 16385 is 0x4001 and becomes 00 00 40
// 01.
void appendBigEndian(std::string &to, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) to += static_cast<char>((v >> shift) & 0xFF);
}

// A file whose header claims width x height RGBA pixels, followed by an
// empty image data chunk: enough for a reader to see the size and no more.
void writeHeaderOnly(const std::string &path, std::uint32_t width, std::uint32_t height) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  // Appends one chunk. The length counts the data alone, while the CRC covers the four type
  // letters and the data, which is why the two are joined in body first.
  const auto chunk = [&bytes](const char *type, const std::string &data) {
    appendBigEndian(bytes, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    bytes += body;
    appendBigEndian(
        bytes, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()),
                                                static_cast<uInt>(body.size()))));
  };
  std::string header;
  appendBigEndian(header, width);
  appendBigEndian(header, height);
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end after the second byte and IHDR would be 3 bytes short.
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, not interlaced
  chunk("IHDR", header);
  chunk("IDAT", "");
  chunk("IEND", "");
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Decodes a file to RGBA bytes in file order, without the code under test.
bool readRgbaPhase(png_structp png, png_infop info, std::FILE *file, png_bytepp rows, int height) {
  // Errors from any libpng call below land here. As in writeRawPhase, no object with a destructor
  // may live in this frame.
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  // The caller sized its row buffers at 4 bytes per pixel before the header was known, so another
  // height, depth or colour type is turned away before any row is decoded.
  if (png_get_image_height(png, info) != static_cast<png_uint_32>(height) ||
      png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA) {
    return false;
  }
  png_read_image(png, rows);
  return true;
}

// Returns width * height * 4 bytes without row padding, or an empty vector if the file can't be
// opened or decoded. Callers must check the size before they index the result.
std::vector<png_byte> readRgbaBytes(const std::string &path, int width, int height) {
  std::vector<png_byte> bytes(static_cast<std::size_t>(width) * height * 4);
  std::vector<png_bytep> rows;
  for (int y = 0; y < height; ++y) {
    // Each row pointer addresses its slice of the one buffer, which keeps its size from here on so
    // that the pointers stay valid.
    rows.push_back(bytes.data() + static_cast<std::size_t>(y) * width * 4);
  }
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return {};
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = readRgbaPhase(png, info, file, rows.data(), height);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return ok ? bytes : std::vector<png_byte>{};
}

class PngIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time apart.
    dir_ = fs::temp_directory_path() /
           ("fraywick_png_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an earlier process with the same id would otherwise add stray files to
    // what filesInDir reports.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string &name) const { return (dir_ / name).string(); }
  // The order of directory entries is unspecified, so results are compared only with lists of one
  // name.
  std::vector<std::string> filesInDir() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  fs::path dir_;
};

using Argb = std::vector<std::array<int, 4>>;  // alpha, red, green, blue per pixel

// Widens the channels to int, so that a failed comparison prints numbers rather than characters.
Argb toArgb(const refhost::PngPixels &image) {
  Argb out;
  for (const fx::Pixel8 &p : image.pixels) {
    out.push_back({p.alpha, p.red, p.green, p.blue});
  }
  return out;
}

TEST_F(PngIoTest, WriteStoresAlphaFirstPixelsAsRgbaAndReadsThemBack) {
  // Every channel differs, so any swap of two channels shows.
  const int width = 3;
  const int height = 2;
  const int rowBytes = 4 * width + 8;  // padded rows, as host rasters may be
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(rowBytes) * height, 0xEE);
  auto *pixels = reinterpret_cast<fx::Pixel8 *>(buffer.data());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A row is 20 bytes or 5 pixels long here, although only 3 are used: pixel (2, 1) lies at
      // index 20 / 4 + 2 = 7. The 0xEE padding would show up if the writer ignored rowBytes.
      fx::Pixel8 &p = pixels[(y * rowBytes) / 4 + x];
      p.alpha = static_cast<std::uint8_t>(10 + x + 3 * y);
      p.red = static_cast<std::uint8_t>(100 + x + 3 * y);
      p.green = static_cast<std::uint8_t>(150 + x + 3 * y);
      p.blue = static_cast<std::uint8_t>(200 + x + 3 * y);
    }
  }
  const std::string file = path("out.png");
  // An empty string means success; otherwise the string is the error message.
  ASSERT_EQ(refhost::writePng(file, width, height, pixels, rowBytes), "");

  const std::vector<png_byte> rgba = readRgbaBytes(file, width, height);
  // 3 * 2 pixels of 4 bytes. A failed decode gives an empty vector and stops here, before the
  // indexing below.
  ASSERT_EQ(rgba.size(), 24u);
  // Pixel (2, 1): alpha 15, red 105, green 155, blue 205, in file order RGBA.
  EXPECT_EQ(rgba[(1 * width + 2) * 4 + 0], 105);
  EXPECT_EQ(rgba[(1 * width + 2) * 4 + 1], 155);
  EXPECT_EQ(rgba[(1 * width + 2) * 4 + 2], 205);
  EXPECT_EQ(rgba[(1 * width + 2) * 4 + 3], 15);

  const refhost::PngReadResult back = refhost::readPng(file);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.notice, "");
  ASSERT_EQ(back.image.width, width);
  ASSERT_EQ(back.image.height, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const fx::Pixel8 &want = pixels[(y * rowBytes) / 4 + x];
      // The image read back has no row padding, so its index uses width where the source uses
      // rowBytes.
      const fx::Pixel8 &got = back.image.pixels[static_cast<std::size_t>(y * width + x)];
      EXPECT_EQ(got.alpha, want.alpha);
      EXPECT_EQ(got.red, want.red);
      EXPECT_EQ(got.green, want.green);
      EXPECT_EQ(got.blue, want.blue);
    }
  }
  // The finished image must be the only file, with no temporary one left beside it.
  EXPECT_EQ(filesInDir(), std::vector<std::string>{"out.png"});
}

struct ConversionCase {
  const char *label;
  RawPng raw;
  // Row by row from the top, in the alpha-first order of toArgb.
  Argb expected;
  const char *noticeFragment;  // empty: no notice expected
};

// The height follows from the number of rows, so the two can't disagree; the width must be given
// because packed rows don't reveal it.
RawPng raw(int width, int bitDepth, int colorType, std::vector<std::vector<png_byte>> rows) {
  RawPng r;
  r.width = width;
  r.height = static_cast<int>(rows.size());
  r.bitDepth = bitDepth;
  r.colorType = colorType;
  r.rows = std::move(rows);
  return r;
}

std::vector<ConversionCase> conversionCases() {
  std::vector<ConversionCase> cases;
  cases.push_back({"grey8",
                   raw(2, 8, PNG_COLOR_TYPE_GRAY, {{0x00, 0x80}}),
                   {{255, 0, 0, 0}, {255, 128, 128, 128}},
                   "8-bit grey converted"});
  // The file stores grey before alpha: 0x40, 0x10 is grey 64 with alpha 16, and the grey value is
  // repeated in all three colours.
  cases.push_back({"greyAlpha8",
                   raw(2, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{0x40, 0x10, 0xC0, 0xFF}}),
                   {{0x10, 0x40, 0x40, 0x40}, {0xFF, 0xC0, 0xC0, 0xC0}},
                   "8-bit grey+alpha"});
  cases.push_back({"rgb8",
                   raw(1, 8, PNG_COLOR_TYPE_RGB, {{1, 2, 3}, {4, 5, 6}}),
                   {{255, 1, 2, 3}, {255, 4, 5, 6}},
                   "8-bit RGB converted"});
  cases.push_back(
      {"rgba8", raw(1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {{1, 2, 3, 4}}), {{4, 1, 2, 3}}, ""});
  // 1-bit grey: bits 1,0,1 packed from the high end.
  cases.push_back({"grey1",
                   raw(3, 1, PNG_COLOR_TYPE_GRAY, {{0xA0}}),
                   {{255, 255, 255, 255}, {255, 0, 0, 0}, {255, 255, 255, 255}},
                   "1-bit grey"});
  // 16-bit channels are scaled to 8 bits with rounding: 0x1234 -> 18, 0x8080 -> 128.
  cases.push_back({"rgb16",
                   raw(1, 16, PNG_COLOR_TYPE_RGB, {{0xFF, 0xFF, 0x12, 0x34, 0x80, 0x80}}),
                   {{255, 255, 18, 128}},
                   "16-bit RGB"});
  // Divided by 257, 0x0100 gives 0.996 and becomes 1, 0xFEFF gives 254.004 and becomes 254, and
  // the alpha 0x7FFF gives 127.498 and becomes 127.
  cases.push_back(
      {"rgba16",
       raw(1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {{0, 0, 0x01, 0x00, 0xFE, 0xFF, 0x7F, 0xFF}}),
       {{127, 0, 1, 254}},
       "16-bit RGBA"});
  cases.push_back({"greyAlpha16",
                   raw(1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {{0x40, 0x40, 0xFF, 0xFF}}),
                   {{255, 64, 64, 64}},
                   "16-bit grey+alpha"});

  // The row holds palette indices, so the pixels come out as entries 2, 0 and 1. Entry 0 has alpha
  // 0 yet must keep its colour 10, 20, 30.
  ConversionCase palette{"palette8",
                         raw(3, 8, PNG_COLOR_TYPE_PALETTE, {{2, 0, 1}}),
                         {{255, 7, 8, 9}, {0, 10, 20, 30}, {128, 200, 100, 50}},
                         "8-bit palette with transparency"};
  palette.raw.palette = {{10, 20, 30}, {200, 100, 50}, {7, 8, 9}};
  palette.raw.paletteAlpha = {0, 128};  // the third entry is opaque
  cases.push_back(palette);

  // Only an exact match with the key colour becomes transparent. The second pixel differs by one
  // in blue and stays opaque.
  ConversionCase keyed{"rgbTransparentColor",
                       raw(2, 8, PNG_COLOR_TYPE_RGB, {{5, 6, 7, 5, 6, 8}}),
                       {{0, 5, 6, 7}, {255, 5, 6, 8}},
                       "RGB with a transparent colour"};
  keyed.raw.hasTransparentColor = true;
  keyed.raw.transparentColor.red = 5;
  keyed.raw.transparentColor.green = 6;
  keyed.raw.transparentColor.blue = 7;
  cases.push_back(keyed);

  // Interlaced files are assembled from all seven passes.
  RawPng interlaced = raw(3, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                          {{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3},
                           {4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6},
                           {7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9}});
  // The rows are still passed whole; png_write_image splits them into passes because the header
  // asks for Adam7. Nine distinct pixel values make a misplaced pixel visible.
  interlaced.interlaced = true;
  Argb interlacedExpected;
  for (int v = 1; v <= 9; ++v) {
    interlacedExpected.push_back({v, v, v, v});
  }
  cases.push_back({"rgba8Interlaced", interlaced, interlacedExpected, ""});
  return cases;
}

TEST_F(PngIoTest, EveryColourTypeAndDepthIsReadAsAlphaFirst8Bit) {
  for (const ConversionCase &c : conversionCases()) {
    SCOPED_TRACE(c.label);
    const std::string file = path(std::string(c.label) + ".png");
    writeRaw(file, c.raw);
    const refhost::PngReadResult result = refhost::readPng(file);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.image.width, c.raw.width);
    EXPECT_EQ(result.image.height, c.raw.height);
    EXPECT_EQ(toArgb(result.image), c.expected);
    // Searching for an empty fragment would succeed whatever the notice says, so the silent cases
    // need an exact comparison.
    if (std::string(c.noticeFragment).empty()) {
      EXPECT_EQ(result.notice, "");
    } else {
      EXPECT_NE(result.notice.find(c.noticeFragment), std::string::npos) << result.notice;
      EXPECT_NE(result.notice.find(file), std::string::npos) << result.notice;
      EXPECT_EQ(result.notice.find('\n'), std::string::npos);
    }
    // Reading the header alone must agree with the full read about the size.
    const refhost::PngHeader header = refhost::readPngHeader(file);
    ASSERT_TRUE(header.ok) << header.error;
    EXPECT_EQ(header.width, c.raw.width);
    EXPECT_EQ(header.height, c.raw.height);
  }
}

TEST_F(PngIoTest, UnreadableFilesAreReportedWithTheirNameAndNoPixels) {
  const std::string valid = path("valid.png");
  writeRaw(valid, raw(16, 8, PNG_COLOR_TYPE_RGB,
                      std::vector<std::vector<png_byte>>(16, std::vector<png_byte>(48, 0x5A))));
  std::ifstream in(valid, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string bytes = content.str();
  // Ensures that the cuts of 30 and 20 bytes below leave a real but incomplete prefix.
  ASSERT_GT(bytes.size(), 60u);

  const std::string truncated = path("truncated.png");
  // The closing IEND chunk takes 12 bytes, so the cut also removes the 18 bytes before it,
  // including the checksum of the image data.
  std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() - 30);
  const std::string headerOnly = path("header_only.png");
  // 20 bytes hold the 8-byte signature, the chunk length, its type and the width. The file is
  // recognised as PNG but ends before the height.
  std::ofstream(headerOnly, std::ios::binary) << bytes.substr(0, 20);
  const std::string text = path("notes.png");
  std::ofstream(text) << "this is not an image\n";
  const std::string damaged = path("damaged.png");
  std::string flipped = bytes;
  // XOR with a non-zero constant changes the byte whatever it was.
  flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x55);
  std::ofstream(damaged, std::ios::binary) << flipped;
  const std::string huge = path("huge.png");
  // 40000 pixels of 1 bit pack into 5000 bytes, so a small file can still exceed the limit on one
  // side.
  writeRaw(huge, raw(40000, 1, PNG_COLOR_TYPE_GRAY, {std::vector<png_byte>(5000, 0)}));
  // Both sides within the limit, but one column more than the total allows.
  const std::string manyPixels = path("many_pixels.png");
  // 16385 * 16384 is 268451840, which is 16384 above the limit of 268435456.
  writeHeaderOnly(manyPixels, 16385, 16384);

  const struct {
    std::string file;
    const char *fragment;
  } cases[] = {
      {path("missing.png"), "cannot read"},
      {text, "is not a PNG file"},
      {truncated, "corrupt or truncated"},
      {headerOnly, "corrupt or truncated"},
      {damaged, "corrupt or truncated"},
      {huge, "is too large (40000x1 pixels; at most 32768 a side)"},
      {manyPixels, "is too large (16385x16384 pixels; at most 268435456 pixels in all)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const refhost::PngReadResult result = refhost::readPng(c.file);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(c.file), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(c.fragment), std::string::npos) << result.error;
    // A file that fails part way through must not hand back the rows decoded so far.
    EXPECT_TRUE(result.image.pixels.empty());
  }
  EXPECT_FALSE(refhost::readPngHeader(path("missing.png")).ok);
  EXPECT_FALSE(refhost::readPngHeader(text).ok);
  // The size limit applies to the header reader too, not just to the full read.
  EXPECT_FALSE(refhost::readPngHeader(huge).ok);
}

TEST_F(PngIoTest, WritingReplacesAFileWholeOrLeavesItUntouched) {
  const fx::Pixel8 red{255, 255, 0, 0};
  const fx::Pixel8 blue{255, 0, 0, 255};
  const std::string file = path("frame.png");
  ASSERT_EQ(refhost::writePng(file, 1, 1, &red, 4), "");
  ASSERT_EQ(refhost::writePng(file, 1, 1, &blue, 4), "");
  refhost::PngReadResult back = refhost::readPng(file);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.image.pixels[0].blue, 255);

  // A refused write keeps the old content and leaves no temporary file.
  EXPECT_NE(refhost::writePng(file, 0, 1, &red, 4), "");
  // Two pixels need 8 bytes per row and only 4 are given.
  EXPECT_NE(refhost::writePng(file, 2, 1, &red, 4), "");  // rows too short
  // Both refused writes carried the red pixel, whose blue is 0, so a blue of 255 proves that the
  // earlier file survived.
  back = refhost::readPng(file);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.image.pixels[0].blue, 255);
  EXPECT_EQ(filesInDir(), std::vector<std::string>{"frame.png"});

  // The missing folder isn't created; the error must name the requested destination.
  const std::string elsewhere = path("no_such_folder/frame.png");
  const std::string error = refhost::writePng(elsewhere, 1, 1, &red, 4);
  EXPECT_NE(error.find(elsewhere), std::string::npos) << error;
  EXPECT_EQ(filesInDir(), std::vector<std::string>{"frame.png"});
}

TEST_F(PngIoTest, WrittenFilesGetTheUsualPermissionsNotTheTemporaryOnes) {
  // The umask belongs to the whole process. It is fixed so that the expected mode doesn't depend
  // on the environment, and restored before the first ASSERT, which could leave the test early.
  const mode_t old = ::umask(022);
  const fx::Pixel8 pixel{255, 1, 2, 3};
  const std::string file = path("shared.png");
  const std::string error = refhost::writePng(file, 1, 1, &pixel, 4);
  ::umask(old);
  ASSERT_EQ(error, "");
  struct stat info = {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // 0666 without the bits of umask 022 is 0644. The mask 0777 drops the file type bits that
  // st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace
