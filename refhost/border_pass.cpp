#include "refhost/border_pass.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "refhost/copy_raster.h"
#include "refhost/distance_transform.h"
#include "refhost/errors.h"
#include "refhost/thread_pool.h"

// The formulas must give the same bytes on every machine and compiler: no
// fused multiply-add.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace refhost {
namespace {

constexpr std::uint8_t kInsideAlpha = 128;
constexpr std::int32_t kRowsPerBlock = 16;

// Half-up rounding of a value already clamped to 0..255 (exact: the
// fractional part of such a double is representable).
std::uint8_t roundToByte(double v) {
  const auto whole = static_cast<std::int32_t>(v);
  return static_cast<std::uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

// Columns per task of the column pass: everything at once on one thread,
// else about four tasks a worker (the split does not change the result).
std::int64_t columnGrain(std::int32_t width, int threads) {
  const int workers = resolveThreadCount(threads);
  if (workers == 1) {
    return std::max(width, 1);
  }
  const std::int64_t share = (std::int64_t{width} + 4 * workers - 1) / (4 * workers);
  return std::max<std::int64_t>(16, (share + 15) / 16 * 16);
}

unsigned char *rowBytesAt(fx::Raster &r, std::int32_t y) {
  return reinterpret_cast<unsigned char *>(r.data) + static_cast<std::ptrdiff_t>(y) * r.rowBytes;
}

// Moves progress->start a third of the way along per finished phase.
void reportPhase(fx::BorderProgress *progress, std::int32_t start, std::int32_t end, int phase) {
  if (progress == nullptr) {
    return;
  }
  const std::int64_t span = std::int64_t{end} - start;
  progress->start = static_cast<std::int32_t>(start + span * phase / 3);
}

struct RowWork {
  std::vector<std::uint8_t> alpha;     // the row's alphas before the pass
  std::vector<std::uint8_t> newAlpha;  // after it
  std::vector<double> toOutside;       // squared distances, read at inside pixels
  std::vector<double> toInside;        // read at outside pixels
  std::vector<std::int32_t> nearestInsideX;
  RowScratch scratch;

  void fit(std::int32_t width) {
    const auto n = static_cast<std::size_t>(width);
    if (alpha.size() < n) {
      alpha.resize(n);
      newAlpha.resize(n);
      toOutside.resize(n);
      toInside.resize(n);
      nearestInsideX.resize(n);
    }
  }
};

// Row storage of each worker thread, kept from pass to pass.
RowWork &rowWorkOfThisThread(std::int32_t width) {
  thread_local RowWork work;
  work.fit(width);
  return work;
}

// The whole-layer scratch (5 bytes a pixel), kept between passes: allocating
// and faulting it in afresh for every frame costs as much as a fast pass.
// At most two buffers stay cached, for a host rendering two frames at once.
class ScratchLease {
 public:
  static constexpr std::size_t kScratchAlign = 64;

  explicit ScratchLease(std::size_t bytes) {
    Cache &cache = theCache();
    {
      const std::lock_guard<std::mutex> guard(cache.lock);
      for (auto it = cache.free.begin(); it != cache.free.end(); ++it) {
        if (it->size >= bytes) {
          buffer_ = std::move(*it);
          cache.free.erase(it);
          return;
        }
      }
    }
    buffer_.data.reset(new std::byte[bytes + kScratchAlign - 1]);
    buffer_.size = bytes;
  }
  ~ScratchLease() {
    Cache &cache = theCache();
    const std::lock_guard<std::mutex> guard(cache.lock);
    cache.free.push_back(std::move(buffer_));
    std::sort(cache.free.begin(), cache.free.end(),
              [](const Buffer &a, const Buffer &b) { return a.size < b.size; });
    if (cache.free.size() > 2) {
      cache.free.erase(cache.free.begin());  // the smallest goes
    }
  }
  ScratchLease(const ScratchLease &) = delete;
  ScratchLease &operator=(const ScratchLease &) = delete;

  // Aligned to a cache line, so whole rows of the column pass can be
  // streamed out.
  std::byte *data() const {
    const auto at = reinterpret_cast<std::uintptr_t>(buffer_.data.get());
    return buffer_.data.get() + ((kScratchAlign - at % kScratchAlign) % kScratchAlign);
  }

 private:
  struct Buffer {
    std::unique_ptr<std::byte[]> data;
    std::size_t size = 0;
  };
  struct Cache {
    std::mutex lock;
    std::vector<Buffer> free;
  };
  // Never destroyed: a pass may still run on a worker at process exit.
  static Cache &theCache() {
    static Cache *const cache = new Cache;
    return *cache;
  }

  Buffer buffer_;
};

// The per-pixel formulas. The scalar forms are the definition; the AVX2 forms
// do the same correctly rounded operations four pixels at a time, so their
// bytes are the same.
std::uint8_t featherPixel(bool inside, double d2, double radius) {
  const double d = std::sqrt(d2);
  const double s = inside ? d - 0.5 : 0.5 - d;
  return roundToByte(std::clamp(255.0 * (0.5 + s / radius), 0.0, 255.0));
}

std::uint8_t fadePixel(std::uint8_t alpha, double d2, double radius) {
  const double s = std::sqrt(d2) - 0.5;
  return roundToByte(static_cast<double>(alpha) * std::min(1.0, s / radius));
}

void featherRowBase(std::int32_t width, double radius, const std::uint8_t *cls,
                    const double *toOutside, const double *toInside, std::uint8_t *out) {
  for (std::int32_t x = 0; x < width; ++x) {
    const bool inside = cls[x] != 0;
    out[x] = featherPixel(inside, inside ? toOutside[x] : toInside[x], radius);
  }
}

void fadeRowBase(std::int32_t width, double radius, const std::uint8_t *cls,
                 const std::uint8_t *alpha, const double *toOutside, std::uint8_t *out) {
  for (std::int32_t x = 0; x < width; ++x) {
    out[x] = cls[x] != 0 ? fadePixel(alpha[x], toOutside[x], radius) : alpha[x];
  }
}

// Four bytes 0 or 1 as four all-ones / all-zeros lanes.
__attribute__((target("avx2"))) __m256d laneMask(const std::uint8_t *bytes) {
  std::int32_t word = 0;
  std::memcpy(&word, bytes, 4);
  const __m256i wide = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(word));
  return _mm256_castsi256_pd(_mm256_cmpgt_epi64(wide, _mm256_setzero_si256()));
}

// roundToByte on four lanes already within 0..255, stored as four bytes.
__attribute__((target("avx2"))) void storeRounded(__m256d v, std::uint8_t *out) {
  const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d up = _mm256_cmp_pd(_mm256_sub_pd(v, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ);
  const __m256d rounded = _mm256_add_pd(whole, _mm256_and_pd(up, _mm256_set1_pd(1.0)));
  const __m128i ints = _mm256_cvttpd_epi32(rounded);
  const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(ints, ints), _mm_setzero_si128());
  const std::int32_t word = _mm_cvtsi128_si32(bytes);
  std::memcpy(out, &word, 4);
}

__attribute__((target("avx2"))) void featherRowAvx2(std::int32_t width, double radius,
                                                    const std::uint8_t *cls,
                                                    const double *toOutside, const double *toInside,
                                                    std::uint8_t *out) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d full = _mm256_set1_pd(255.0);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d r = _mm256_set1_pd(radius);
  std::int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m256d inside = laneMask(cls + x);
    const __m256d d2 =
        _mm256_blendv_pd(_mm256_loadu_pd(toInside + x), _mm256_loadu_pd(toOutside + x), inside);
    const __m256d d = _mm256_sqrt_pd(d2);
    const __m256d s = _mm256_blendv_pd(_mm256_sub_pd(half, d), _mm256_sub_pd(d, half), inside);
    const __m256d a = _mm256_mul_pd(full, _mm256_add_pd(half, _mm256_div_pd(s, r)));
    // clamp(a, 0, 255): a is never NaN here.
    storeRounded(_mm256_min_pd(_mm256_max_pd(a, zero), full), out + x);
  }
  featherRowBase(width - x, radius, cls + x, toOutside + x, toInside + x, out + x);
}

__attribute__((target("avx2"))) void fadeRowAvx2(std::int32_t width, double radius,
                                                 const std::uint8_t *cls, const std::uint8_t *alpha,
                                                 const double *toOutside, std::uint8_t *out) {
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d r = _mm256_set1_pd(radius);
  std::int32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m256d inside = laneMask(cls + x);
    std::int32_t word = 0;
    std::memcpy(&word, alpha + x, 4);
    const __m256d a = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
    const __m256d s = _mm256_sub_pd(_mm256_sqrt_pd(_mm256_loadu_pd(toOutside + x)), half);
    // min(1, s / r) as std::min gives it: 1 unless s / r < 1.
    const __m256d faded = _mm256_mul_pd(a, _mm256_min_pd(_mm256_div_pd(s, r), one));
    // Outside pixels keep their alpha.
    storeRounded(_mm256_blendv_pd(a, faded, inside), out + x);
  }
  fadeRowBase(width - x, radius, cls + x, alpha + x, toOutside + x, out + x);
}

// 1 where a pixel's alpha (its first byte) is at least kInsideAlpha, else
// 0. The rows never overlap; saying so lets the loop run on vectors.
void classifyRow(const unsigned char *__restrict pixels, std::int32_t width,
                 std::uint8_t *__restrict out) {
  static_assert(kInsideAlpha == 128, "the class is the alpha's top bit");
  for (std::int32_t x = 0; x < width; ++x) {
    out[x] = static_cast<std::uint8_t>(pixels[static_cast<std::ptrdiff_t>(x) * 4] >> 7);
  }
}

struct PassSetup {
  double radius = 0.0;
  std::int32_t mode = 0;
  bool avx2 = false;
  RowArithmetic arithmetic = RowArithmetic::automatic;
};

void passRow(fx::Raster &output, std::int32_t y, const PassSetup &setup, const std::uint8_t *cls,
             const std::int32_t *nearestRowOfRow, RowWork &work) {
  const double radius = setup.radius;
  const bool avx2 = setup.avx2;
  const std::int32_t width = output.width;
  const std::int32_t height = output.height;
  const auto count = static_cast<std::size_t>(width);
  auto *pixels = reinterpret_cast<fx::Pixel8 *>(rowBytesAt(output, y));
  const bool anyInside = std::memchr(cls, 1, count) != nullptr;
  const bool anyOutside = std::memchr(cls, 0, count) != nullptr;
  if (anyInside) {
    envelopeOverRow(y, width, height, cls, nearestRowOfRow, 1, work.scratch, work.toOutside.data(),
                    nullptr, setup.arithmetic);
  }
  std::uint8_t *newAlpha = work.newAlpha.data();
  if (setup.mode == kBorderModeAlpha) {
    if (!anyInside) {
      return;  // only inside pixels change
    }
    std::uint8_t *alpha = work.alpha.data();
    for (std::int32_t x = 0; x < width; ++x) {
      alpha[x] = pixels[x].alpha;
    }
    (avx2 ? fadeRowAvx2 : fadeRowBase)(width, radius, cls, alpha, work.toOutside.data(), newAlpha);
    for (std::int32_t x = 0; x < width; ++x) {
      pixels[x].alpha = newAlpha[x];
    }
    return;
  }
  if (anyOutside) {
    envelopeOverRow(y, width, height, cls, nearestRowOfRow, 0, work.scratch, work.toInside.data(),
                    work.nearestInsideX.data(), setup.arithmetic);
  }
  (avx2 ? featherRowAvx2 : featherRowBase)(width, radius, cls, work.toOutside.data(),
                                           work.toInside.data(), newAlpha);
  for (std::int32_t x = 0; x < width; ++x) {
    pixels[x].alpha = newAlpha[x];
    if (cls[x] != 0 || newAlpha[x] == 0) {
      continue;
    }
    // The nearest inside pixel keeps its colour in this pass (only its alpha
    // changes, possibly on another thread), so its colour bytes are read one
    // by one and never its alpha.
    const std::int32_t nx = work.nearestInsideX[static_cast<std::size_t>(x)];
    const std::int32_t ny = cls[nx] != 0 ? y : nearestRowOfRow[nx];
    const fx::Pixel8 &from = reinterpret_cast<const fx::Pixel8 *>(rowBytesAt(output, ny))[nx];
    pixels[x].red = from.red;
    pixels[x].green = from.green;
    pixels[x].blue = from.blue;
  }
}

fx::Err runPass(fx::Raster &output, double radius, std::int32_t mode, fx::BorderProgress *progress,
                int threads, const BorderPassRoute &route) {
  const std::int32_t width = output.width;
  const std::int32_t height = output.height;
  const std::int32_t start = progress != nullptr ? progress->start : 0;
  const std::int32_t end = progress != nullptr ? progress->end : 0;
  PassSetup setup;
  setup.radius = radius;
  setup.mode = mode;
  setup.avx2 = route.allowAvx2 && __builtin_cpu_supports("avx2") != 0;
  setup.arithmetic = route.wideArithmetic ? RowArithmetic::wide : RowArithmetic::automatic;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  // Scratch of 5 bytes a pixel: the classes, then the column pass's rows.
  // Every element is written before it is read.
  const std::size_t rowsAt = (pixels + 63) / 64 * 64;
  const ScratchLease scratch(rowsAt + pixels * sizeof(std::int32_t));
  auto *const cls = reinterpret_cast<std::uint8_t *>(scratch.data());
  auto *const nearestRow = reinterpret_cast<std::int32_t *>(scratch.data() + rowsAt);
  parallelBlocks(threads, height, kRowsPerBlock * 4, [&](std::int64_t b, std::int64_t e) {
    for (auto y = static_cast<std::int32_t>(b); y < e; ++y) {
      classifyRow(rowBytesAt(output, y), width, cls + static_cast<std::ptrdiff_t>(y) * width);
    }
  });
  ClassGrid grid;
  grid.base = cls;
  grid.rowStride = width;
  grid.step = 1;
  grid.threshold = 1;
  grid.width = width;
  grid.height = height;
  grid.allowAvx2 = route.allowAvx2;
  parallelBlocks(threads, width, columnGrain(width, threads), [&](std::int64_t b, std::int64_t e) {
    nearestOtherInColumns(grid, static_cast<std::int32_t>(b), static_cast<std::int32_t>(e),
                          nearestRow);
  });
  reportPhase(progress, start, end, 1);

  parallelBlocks(threads, height, kRowsPerBlock, [&](std::int64_t b, std::int64_t e) {
    RowWork &work = rowWorkOfThisThread(width);
    for (auto y = static_cast<std::int32_t>(b); y < e; ++y) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * width;
      passRow(output, y, setup, cls + at, nearestRow + at, work);
    }
  });
  reportPhase(progress, start, end, 3);
  return fx::kErrNone;
}

}  // namespace

fx::Err runBorderPassImpl(fx::Raster &output, double radius, std::int32_t mode,
                          fx::BorderProgress *progress, int threads) {
  return runBorderPassWith(output, radius, mode, progress, threads, BorderPassRoute{});
}

fx::Err runBorderPassWith(fx::Raster &output, double radius, std::int32_t mode,
                          fx::BorderProgress *progress, int threads, const BorderPassRoute &route) {
  if (!validRaster(output)) {
    return kHostErrBadArgument;
  }
  if (mode != kBorderModeOutside && mode != kBorderModeAlpha) {
    return kHostErrBadMode;
  }
  if (!std::isfinite(radius) || radius > kBorderMaxRadius) {
    radius = kBorderMaxRadius;
  }
  if (radius <= 0.0 || output.width == 0 || output.height == 0) {
    // Nothing to rework: a band of no width leaves every pixel as it is.
    if (progress != nullptr) {
      progress->start = progress->end;
    }
    return fx::kErrNone;
  }
  try {
    return runPass(output, radius, mode, progress, threads, route);
  } catch (const std::bad_alloc &) {
    return kHostErrOutOfMemory;
  }
}

}  // namespace refhost
