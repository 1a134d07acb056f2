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
#include <type_traits>
#include <vector>

#include "refhost/border_formulas.h"
#include "refhost/copy_raster.h"
#include "refhost/distance_transform.h"
#include "refhost/errors.h"
#include "refhost/feather_table.h"
#include "refhost/near_row.h"
#include "refhost/thread_pool.h"

namespace refhost {
namespace {

constexpr std::uint8_t kInsideAlpha = 128;
constexpr std::int32_t kRowsPerBlock = 16;

// Squared distances of a narrow band. Only for such bands do the row loops
// test four pixels at a time for saturation: within a wide one the tests
// mostly fail and cost more than they save (mode 'o' at radius 500, 1920 x
// 1080: 24.3 against 22.2 ms).
constexpr std::int64_t kNarrowBand = 64 * 64;

// Columns per task of the column pass: everything at once on one thread,
// else about four tasks a worker (the split does not change the result).
std::int64_t columnGrain(std::int32_t width, int threads) {
  const int workers = resolveThreadCount(threads);
  if (workers == 1) {
    return std::max(width, 1);
  }
  // Whole 64-column strips of the column pass where the layer allows.
  const std::int64_t share = (std::int64_t{width} + 4 * workers - 1) / (4 * workers);
  return std::max<std::int64_t>(64, (share + 63) / 64 * 64);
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

// The whole-layer scratch (3 or 5 bytes a pixel), kept between passes: allocating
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

// 1 where a pixel's alpha (its first byte) is at least kInsideAlpha, else
// 0. The rows never overlap; saying so lets the loop run on vectors.
void classifyRow(const unsigned char *__restrict pixels, std::int32_t width,
                 std::uint8_t *__restrict out) {
  static_assert(kInsideAlpha == 128, "the class is the alpha's top bit");
  for (std::int32_t x = 0; x < width; ++x) {
    out[x] = static_cast<std::uint8_t>(pixels[static_cast<std::ptrdiff_t>(x) * 4] >> 7);
  }
}

// Each strip's far flags start on a cache line of their own, so that no
// two threads of the column pass write into one line.
std::ptrdiff_t farFlagStride(std::int32_t height) {
  return (static_cast<std::ptrdiff_t>(height) + 63) / 64 * 64;
}

// Beyond this reach few strips of an ordinary layer have nothing near, and
// flagging them costs more than it saves (radius 500 over a layer of noise,
// where none has: 5 % slower on one core).
constexpr std::int32_t kFarStripsMaxReach = 64;

struct PassSetup {
  double radius = 0.0;
  std::int32_t mode = 0;
  bool avx2 = false;
  RowArithmetic arithmetic = RowArithmetic::automatic;
  FeatherTable feather;  // mode 'o' only
  // The mode's saturation distance: from it on, a pixel's new alpha does not
  // depend on how far it is, and (saturated outside pixels keeping their
  // colour) neither on which pixel is nearest, so the row envelopes need not
  // be exact there. Near a small radius's band that leaves most columns out.
  std::int64_t exactBelow = kNeverSaturates;
  // exactBelow is the saturation distance: a row whose envelope comes out
  // empty is settled at once.
  bool farSaturated = false;
  double fadeKeptFrom = std::numeric_limits<double>::infinity();  // mode 'a'
  // 16-bit rows: the column pass flags strips with nothing within the reach
  // of exactBelow and writes no rows for them (FarStrips).
  bool farStrips = false;
  // 16-bit rows with AVX2: rows without far strips first try nearRowAvx2.
  bool nearRows = false;
};

// Mode 'o' alphas by table over columns [x0, x1), and the colour of each
// outside pixel that the feather reaches. Inlined into both callers, as the
// loop was before it had two (out of line: 3 % more instructions at radius
// 500).
template <typename Spread>
__attribute__((always_inline)) inline void featherByTable(
    std::int32_t x0, std::int32_t x1, const FeatherTable &table, const std::uint8_t *cls,
    const double *toOutside, const double *toInside, fx::Pixel8 *pixels, Spread spread) {
  const FeatherValues lookup(table);
  for (std::int32_t x = x0; x < x1; ++x) {
    const bool inside = cls[x] != 0;
    const std::uint8_t a = lookup(inside, inside ? toOutside[x] : toInside[x]);
    pixels[x].alpha = a;
    if (!inside && a != 0) {
      spread(x);
    }
  }
}

// The same over a whole row, four pixels a step: where all four distances
// have saturated, the alphas are 255 inside and 0 outside (which takes no
// colour) without a lookup. Far from a narrow band that is most pixels.
// For bands wider than kNarrowBand, the one-by-one loop alone measured
// faster.
template <typename Spread>
__attribute__((target("avx2"))) void featherByTableAvx2(
    std::int32_t width, const FeatherTable &table, const std::uint8_t *cls, const double *toOutside,
    const double *toInside, fx::Pixel8 *pixels, Spread spread) {
  const __m256d limit = _mm256_set1_pd(static_cast<double>(table.limit));
  std::int32_t x = 0;
  // Pixels to take one by one after a group that has not saturated: within
  // a wide band the test would mostly fail.
  std::int32_t backOff = 4;
  while (width - x >= 4) {
    std::uint32_t classes = 0;
    std::memcpy(&classes, cls + x, 4);
    const __m256i lanes =
        _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<std::int32_t>(classes)));
    const __m256d inside = _mm256_castsi256_pd(_mm256_cmpgt_epi64(lanes, _mm256_setzero_si256()));
    const __m256d d2 =
        _mm256_blendv_pd(_mm256_loadu_pd(toInside + x), _mm256_loadu_pd(toOutside + x), inside);
    if (_mm256_movemask_pd(_mm256_cmp_pd(d2, limit, _CMP_GE_OQ)) != 0xF) {
      const std::int32_t end = std::min(width, x + backOff);
      featherByTable(x, end, table, cls, toOutside, toInside, pixels, spread);
      x = end;
      backOff = std::min(backOff * 2, 256);
      continue;
    }
    backOff = 4;
    // Classes are 0 or 1, so each byte of this is 0 or 255. Only the alpha
    // bytes are written, and only where they differ (see settleAlphas):
    // other threads may be reading the colour bytes.
    const std::uint32_t alphas = classes * 255u;
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pixels + x));
    const auto held = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(
        four, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1))));
    if (held != alphas) {
      pixels[x].alpha = static_cast<std::uint8_t>(alphas);
      pixels[x + 1].alpha = static_cast<std::uint8_t>(alphas >> 8);
      pixels[x + 2].alpha = static_cast<std::uint8_t>(alphas >> 16);
      pixels[x + 3].alpha = static_cast<std::uint8_t>(alphas >> 24);
    }
    x += 4;
  }
  featherByTable(x, width, table, cls, toOutside, toInside, pixels, spread);
}

// Every alpha of the row set to a, written only where it differs: a row far
// from the edge mostly holds its saturated alphas already, and a line left
// unwritten is not written back to memory. Only alpha bytes are written:
// other threads may be reading the colour bytes. The AVX2 form takes eight
// pixels a step and returns where it stopped; the rest go one by one.
__attribute__((target("avx2"))) std::int32_t settleAlphasAvx2(fx::Pixel8 *pixels,
                                                              std::int32_t width, std::uint8_t a) {
  static_assert(offsetof(fx::Pixel8, alpha) == 0, "the alpha is a pixel's low byte");
  const __m256i alphaByte = _mm256_set1_epi32(0xFF);
  const __m256i want = _mm256_set1_epi32(a);
  std::int32_t x = 0;
  for (; width - x >= 8; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pixels + x));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(v, alphaByte), want)) != -1) {
      for (std::int32_t i = 0; i < 8; ++i) {
        pixels[x + i].alpha = a;
      }
    }
  }
  return x;
}

void settleAlphas(bool avx2, fx::Pixel8 *pixels, std::int32_t width, std::uint8_t a) {
  for (std::int32_t x = avx2 ? settleAlphasAvx2(pixels, width, a) : 0; x < width; ++x) {
    if (pixels[x].alpha != a) {
      pixels[x].alpha = a;
    }
  }
}

// The new alphas of n pixels whose alphas were `held`, stored only where
// they differ (see settleAlphas): most alphas a fade keeps. The AVX2 form
// compares 32 a step and returns where it stopped.
__attribute__((target("avx2"))) std::int32_t storeChangedAlphasAvx2(fx::Pixel8 *pixels,
                                                                    const std::uint8_t *held,
                                                                    const std::uint8_t *fresh,
                                                                    std::int32_t n) {
  std::int32_t x = 0;
  for (; n - x >= 32; x += 32) {
    const __m256i was = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(held + x));
    const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fresh + x));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(was, now)) != -1) {
      for (std::int32_t i = x; i < x + 32; ++i) {
        pixels[i].alpha = fresh[i];
      }
    }
  }
  return x;
}

void storeChangedAlphas(bool avx2, fx::Pixel8 *pixels, const std::uint8_t *held,
                        const std::uint8_t *fresh, std::int32_t n) {
  for (std::int32_t x = avx2 ? storeChangedAlphasAvx2(pixels, held, fresh, n) : 0; x < n; ++x) {
    if (fresh[x] != held[x]) {
      pixels[x].alpha = fresh[x];
    }
  }
}

// Whether any of the row's whole strips is flagged far.
bool anyFarStrip(FarFlagsOfRow flags, std::int32_t width) {
  if (flags.at == nullptr) {
    return false;
  }
  for (std::int32_t k = 0; k < width / kFarStripColumns; ++k) {
    if (flags.at[k * flags.stride] != 0) {
      return true;
    }
  }
  return false;
}

// envelopeOverRow with the row's far-strip flags where the rows have them.
template <typename Row>
bool rowEnvelope(std::int32_t y, std::int32_t width, std::int32_t height, const std::uint8_t *cls,
                 const Row *nearestRowOfRow, FarFlagsOfRow farFlags, std::uint8_t target,
                 const PassSetup &setup, RowScratch &scratch, double *distance2,
                 std::int32_t *nearestX) {
  if constexpr (std::is_same_v<Row, std::int16_t>) {
    return envelopeOverRow(y, width, height, cls, nearestRowOfRow, target, scratch, distance2,
                           nearestX, setup.arithmetic, setup.exactBelow, setup.avx2, farFlags);
  } else {
    return envelopeOverRow(y, width, height, cls, nearestRowOfRow, target, scratch, distance2,
                           nearestX, setup.arithmetic, setup.exactBelow, setup.avx2);
  }
}

template <typename Row>
void passRow(fx::Raster &output, std::int32_t y, const PassSetup &setup, const std::uint8_t *cls,
             const Row *nearestRowOfRow, FarFlagsOfRow farFlags, RowWork &work) {
  const double radius = setup.radius;
  const bool avx2 = setup.avx2;
  const std::int32_t width = output.width;
  const std::int32_t height = output.height;
  const auto count = static_cast<std::size_t>(width);
  auto *pixels = reinterpret_cast<fx::Pixel8 *>(rowBytesAt(output, y));
  const auto *const firstInside = static_cast<const std::uint8_t *>(std::memchr(cls, 1, count));
  const bool anyInside = firstInside != nullptr;
  const bool anyOutside = std::memchr(cls, 0, count) != nullptr;
  constexpr double kFar = std::numeric_limits<double>::infinity();
  // Each false when its envelope was not run or came out empty; only a row
  // of one class can have an empty one.
  bool nearOutside = false;
  bool nearInside = false;
  if constexpr (std::is_same_v<Row, std::int16_t>) {
    // Over a fine-grained layer nearly every pixel has the other class
    // within two columns, and a look at those columns replaces both
    // envelopes. A row that fails takes them after all, which rewrites
    // every value the row reads.
    if (setup.nearRows && anyInside && anyOutside && !anyFarStrip(farFlags, width)) {
      nearOutside = nearInside = nearRowAvx2(
          y, width, cls, nearestRowOfRow, setup.farSaturated && setup.exactBelow <= kNearExact + 1,
          work.toOutside.data(), work.toInside.data(), work.nearestInsideX.data());
    }
  }
  // An empty envelope leaves its values to fill, unless the row is settled
  // below without them.
  if (anyInside && !nearOutside) {
    nearOutside = rowEnvelope(y, width, height, cls, nearestRowOfRow, farFlags, 1, setup,
                              work.scratch, work.toOutside.data(), nullptr);
    if (!nearOutside && !setup.farSaturated) {
      std::fill_n(work.toOutside.data(), width, kFar);
    }
  }
  std::uint8_t *newAlpha = work.newAlpha.data();
  if (setup.mode == kBorderModeAlpha) {
    if (!anyInside) {
      return;  // only inside pixels change
    }
    if (!nearOutside && setup.farSaturated) {
      return;  // every alpha is kept
    }
    // Only the span from the first inside pixel to the last can change.
    const auto first = static_cast<std::int32_t>(firstInside - cls);
    const auto last =
        static_cast<std::int32_t>(static_cast<const std::uint8_t *>(memrchr(cls, 1, count)) - cls);
    const std::int32_t span = last - first + 1;
    std::uint8_t *alpha = work.alpha.data() + first;
    fx::Pixel8 *spanPixels = pixels + first;
    for (std::int32_t x = 0; x < span; ++x) {
      alpha[x] = spanPixels[x].alpha;
    }
    fadeRow(avx2, span, radius, cls + first, alpha, work.toOutside.data() + first, newAlpha + first,
            setup.fadeKeptFrom);
    storeChangedAlphas(avx2, spanPixels, alpha, newAlpha + first, span);
    return;
  }
  if (anyOutside && !nearInside) {
    nearInside = rowEnvelope(y, width, height, cls, nearestRowOfRow, farFlags, 0, setup,
                             work.scratch, work.toInside.data(), work.nearestInsideX.data());
    if (!nearInside && !setup.farSaturated) {
      std::fill_n(work.toInside.data(), width, kFar);
      std::fill_n(work.nearestInsideX.data(), width, -1);
    }
  }
  if (!nearOutside && !nearInside && setup.farSaturated) {
    // One class, all of it saturated: 255 inside, 0 outside, no colour.
    settleAlphas(avx2, pixels, width, anyInside ? 255 : 0);
    return;
  }
  const double *toOutside = work.toOutside.data();
  const double *toInside = work.toInside.data();
  const std::int32_t *nearestInsideX = work.nearestInsideX.data();
  // The nearest inside pixel keeps its colour in this pass (only its alpha
  // changes, possibly on another thread), so its colour bytes are read one by
  // one and never its alpha.
  // Captured by value: the loops that call it write bytes, which could
  // otherwise be the captured variables, reloaded after every store.
  const auto *const base = reinterpret_cast<const unsigned char *>(output.data);
  const std::ptrdiff_t stride = output.rowBytes;
  const auto spreadColour = [=](std::int32_t x) {
    const std::int32_t nx = nearestInsideX[x];
    const std::int32_t ny = cls[nx] != 0 ? y : nearestRowOfRow[nx];
    const fx::Pixel8 &from =
        reinterpret_cast<const fx::Pixel8 *>(base + static_cast<std::ptrdiff_t>(ny) * stride)[nx];
    pixels[x].red = from.red;
    pixels[x].green = from.green;
    pixels[x].blue = from.blue;
  };
  if (setup.feather.usable) {
    if (avx2 && setup.feather.limit <= kNarrowBand) {
      featherByTableAvx2(width, setup.feather, cls, toOutside, toInside, pixels, spreadColour);
    } else {
      featherByTable(0, width, setup.feather, cls, toOutside, toInside, pixels, spreadColour);
    }
    return;
  }
  featherRow(avx2, width, radius, cls, toOutside, toInside, newAlpha);
  for (std::int32_t x = 0; x < width; ++x) {
    pixels[x].alpha = newAlpha[x];
    if (cls[x] == 0 && newAlpha[x] != 0) {
      spreadColour(x);
    }
  }
}

// The column and row passes over classified rows, with the column pass's
// nearest rows kept as Row.
template <typename Row>
void nearestAndRows(fx::Raster &output, const PassSetup &setup, const std::uint8_t *cls,
                    std::byte *rowsAt, std::uint8_t *farFlags, int threads, bool allowAvx2,
                    fx::BorderProgress *progress, std::int32_t start, std::int32_t end) {
  const std::int32_t width = output.width;
  const std::int32_t height = output.height;
  auto *const nearestRow = reinterpret_cast<Row *>(rowsAt);
  ClassGrid grid;
  grid.base = cls;
  grid.rowStride = width;
  grid.step = 1;
  grid.threshold = 1;
  grid.width = width;
  grid.height = height;
  grid.allowAvx2 = allowAvx2;
  FarStrips far;
  far.flags = farFlags;
  far.stride = farFlagStride(height);
  far.reach = reachBelow(setup.exactBelow);
  parallelBlocks(threads, width, columnGrain(width, threads), [&](std::int64_t b, std::int64_t e) {
    if constexpr (std::is_same_v<Row, std::int16_t>) {
      nearestOtherInColumns(grid, static_cast<std::int32_t>(b), static_cast<std::int32_t>(e),
                            nearestRow, far);
    } else {
      nearestOtherInColumns(grid, static_cast<std::int32_t>(b), static_cast<std::int32_t>(e),
                            nearestRow);
    }
  });
  reportPhase(progress, start, end, 1);

  parallelBlocks(threads, height, kRowsPerBlock, [&](std::int64_t b, std::int64_t e) {
    RowWork &work = rowWorkOfThisThread(width);
    for (auto y = static_cast<std::int32_t>(b); y < e; ++y) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * width;
      const FarFlagsOfRow rowFlags =
          farFlags != nullptr ? FarFlagsOfRow{farFlags + y, far.stride} : FarFlagsOfRow{};
      passRow(output, y, setup, cls + at, nearestRow + at, rowFlags, work);
    }
  });
  reportPhase(progress, start, end, 3);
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
  if (mode == kBorderModeOutside && route.featherTable) {
    setup.feather = makeFeatherTable(radius);
  }
  const std::int64_t saturation =
      mode == kBorderModeOutside ? featherSaturation(radius) : fadeSaturation(radius);
  if (mode == kBorderModeAlpha && route.skipKeptAlphas && saturation <= kNarrowBand) {
    setup.fadeKeptFrom = static_cast<double>(saturation);
  }
  if (!route.exactFar) {
    setup.exactBelow = saturation;
    setup.farSaturated = saturation != kNeverSaturates;
  }
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const bool shortRows = route.shortRows && height <= kMaxShortRows;
  const std::size_t rowBytes = shortRows ? sizeof(std::int16_t) : sizeof(std::int32_t);
  setup.farStrips = shortRows && route.farStrips && setup.exactBelow != kNeverSaturates &&
                    reachBelow(setup.exactBelow) <= kFarStripsMaxReach;
  setup.nearRows = shortRows && route.nearRows && setup.avx2;

  // Scratch of 3 or 5 bytes a pixel: the classes, then the column pass's
  // rows, then the far-strip flags. Every element is written before it is
  // read, but for the rows of far strips, which are not read.
  const std::size_t rowsAt = (pixels + 63) / 64 * 64;
  const std::size_t flagsAt = (rowsAt + pixels * rowBytes + 63) / 64 * 64;
  const std::size_t flagBytes = setup.farStrips
                                    ? static_cast<std::size_t>(width / kFarStripColumns) *
                                          static_cast<std::size_t>(farFlagStride(height))
                                    : 0;
  const ScratchLease scratch(flagsAt + flagBytes);
  auto *const cls = reinterpret_cast<std::uint8_t *>(scratch.data());
  auto *const farFlags =
      setup.farStrips ? reinterpret_cast<std::uint8_t *>(scratch.data() + flagsAt) : nullptr;
  parallelBlocks(threads, height, kRowsPerBlock * 4, [&](std::int64_t b, std::int64_t e) {
    for (auto y = static_cast<std::int32_t>(b); y < e; ++y) {
      classifyRow(rowBytesAt(output, y), width, cls + static_cast<std::ptrdiff_t>(y) * width);
    }
  });
  if (shortRows) {
    nearestAndRows<std::int16_t>(output, setup, cls, scratch.data() + rowsAt, farFlags, threads,
                                 route.allowAvx2, progress, start, end);
  } else {
    nearestAndRows<std::int32_t>(output, setup, cls, scratch.data() + rowsAt, nullptr, threads,
                                 route.allowAvx2, progress, start, end);
  }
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
