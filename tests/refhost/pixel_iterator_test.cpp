/*
 * Runs a per-pixel routine over image pairs and checks that each destination pixel is visited
 * once, with the source pixel at the same coordinates, for several thread counts. The routines
 * reach their test's state through the refcon pointer, and the counters there are atomic because
 * several workers may call at once. Serial runs pin down the visiting order and the exact stopping
 * point. Parallel runs must give the serial pixels and the error of the earliest failing pixel,
 * whichever worker finishes first. The last test drives the worker pool directly.
 */
#include "refhost/pixel_iterator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "refhost/errors.h"
#include "refhost/image.h"
#include "refhost/thread_pool.h"

namespace {

using refhost::Image;
using refhost::IterateOptions;
using refhost::iteratePixelsImpl;

// The same seed gives the same pixels, so a failure can be repeated. One random word fills a pixel
// from its low byte up: 0x44332211 gives alpha 0x11, red 0x22, green 0x33 and blue 0x44.
Image randomImage(std::int32_t w, std::int32_t h, std::int32_t pad, std::uint32_t seed) {
  Image image(w, h, pad);
  std::mt19937 rng(seed);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t v = rng();
      image.at(x, y) =
          fx::Pixel8{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                     static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    }
  }
  return image;
}

// Records each visit in its own counter and writes an output that depends on
// the input pixel and the coordinates, so a wrong pairing of source and
// destination shows in the pixels.
struct Visits {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // A plain array, since atomics can be neither copied nor moved as vector elements would need to
  // be on growth.
  std::unique_ptr<std::atomic<int>[]> count;
  Visits(std::int32_t w, std::int32_t h)
      : width(w), height(h), count(new std::atomic<int>[static_cast<std::size_t>(w * h)]) {
    // Set explicitly, because before C++20 a default-constructed atomic holds no defined value.
    for (std::int32_t i = 0; i < w * h; ++i) {
      count[static_cast<std::size_t>(i)].store(0);
    }
  }
};

// Safe to run from several workers: the counters are atomic, and each call writes only its own
// output pixel.
fx::Err mixRoutine(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                   fx::Pixel8 *out) {
  auto *visits = static_cast<Visits *>(refcon);
  // Keeps the counter index in bounds. Coordinates outside the destination turn into an error that
  // the test sees as the iteration's result.
  if (x < 0 || y < 0 || x >= visits->width || y >= visits->height) {
    return 999;
  }
  visits->count[static_cast<std::size_t>(y * visits->width + x)].fetch_add(1);
  // Only the low byte of x and y reaches the pixel, so columns 0 and 256 look alike here; the
  // visit counters cover what the pixels cannot tell apart.
  out->alpha = static_cast<std::uint8_t>(in->alpha ^ x);
  out->red = static_cast<std::uint8_t>(in->red + y);
  out->green = in->blue;
  out->blue = in->green;
  return fx::kErrNone;
}

// Works out the same mix with two plain loops, independent of the iterator. The size is the
// destination's, so a larger source is read only in its top left part.
Image expectedMix(const Image &src, std::int32_t w, std::int32_t h, const Image &dstBefore) {
  Image want = dstBefore;
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const fx::Pixel8 &in = src.at(x, y);
      want.at(x, y) = fx::Pixel8{static_cast<std::uint8_t>(in.alpha ^ x),
                                 static_cast<std::uint8_t>(in.red + y), in.blue, in.green};
    }
  }
  return want;
}

TEST(PixelIterator, VisitsEachDestinationPixelOnceWithTheSourcePixelThere) {
  struct Case {
    std::int32_t srcW, srcH, srcPad, dstW, dstH, dstPad;
  };
  const Case cases[] = {
      {37, 23, 0, 37, 23, 0},
      {37, 23, 5, 37, 23, 2},  // padded on both sides
      {40, 30, 1, 37, 23, 0},  // a larger source: only the destination's area is visited
      {1, 1, 0, 1, 1, 0},
      {1, 300, 0, 1, 300, 3},
      // Rows shorter than the iterator's step of four columns, and one step
      // plus three.
      {3, 2, 0, 3, 2, 0},
      {7, 5, 0, 7, 5, 1},
      {5000, 3, 0, 5000, 3, 0},  // rows longer than a block
  };
  std::uint32_t seed = 3;
  for (const Case &c : cases) {
    // Whatever thread count is asked for, 0 included, the pixels and counts must be the same.
    for (int threads : {1, 2, 8, 0}) {
      SCOPED_TRACE(testing::Message() << c.dstW << "x" << c.dstH << " from " << c.srcW << "x"
                                      << c.srcH << ", threads " << threads);
      // Source and destination start from different seeds, so a destination pixel that was not
      // written shows up in the comparison.
      const Image src = randomImage(c.srcW, c.srcH, c.srcPad, seed++);
      Image dst = randomImage(c.dstW, c.dstH, c.dstPad, seed++);
      const Image want = expectedMix(src, c.dstW, c.dstH, dst);
      Visits visits(c.dstW, c.dstH);
      // The iterator adds the rows it has finished; after a successful run the sum must be the
      // destination's height, with no row counted twice by different workers.
      std::atomic<std::int64_t> rows{0};
      IterateOptions options;
      options.threads = threads;
      options.rowsDone = &rows;
      fx::Raster d = dst.raster();
      ASSERT_EQ(iteratePixelsImpl(src.raster(), d, &visits, mixRoutine, options), fx::kErrNone);
      EXPECT_TRUE(dst.samePixels(want));
      // Adds up the wrong pixels first, so a broken run reports one number instead of up to 15000
      // failures.
      int wrongCounts = 0;
      for (std::int32_t i = 0; i < c.dstW * c.dstH; ++i) {
        wrongCounts += visits.count[static_cast<std::size_t>(i)].load() != 1 ? 1 : 0;
      }
      EXPECT_EQ(wrongCounts, 0);
      EXPECT_EQ(rows.load(), c.dstH);
    }
  }
}

// Touches no pixel, so a call made by mistake with null data is counted instead of crashing.
fx::Err countingRoutine(void *refcon, std::int32_t, std::int32_t, const fx::Pixel8 *,
                        fx::Pixel8 *) {
  static_cast<std::atomic<int> *>(refcon)->fetch_add(1);
  return fx::kErrNone;
}

// Each case spoils one thing in an otherwise valid call. Refusal must come before the first call,
// both serially and with workers.
TEST(PixelIterator, RejectsBadRecordsWithoutCallingTheRoutine) {
  Image src(8, 6, 1);
  Image dst(8, 6);
  struct Case {
    const char *what;
    void (*editSrc)(fx::Raster &);
    void (*editDst)(fx::Raster &);
    bool nullRoutine;
    fx::Err want;
  };
  // Leaves a record as it is, for cases that spoil only the other one.
  auto keep = [](fx::Raster &) {};
  const Case cases[] = {
      {"source narrower", [](fx::Raster &r) { r.width = 7; }, keep, false,
       refhost::kHostErrSizeMismatch},
      {"source shorter", [](fx::Raster &r) { r.height = 5; }, keep, false,
       refhost::kHostErrSizeMismatch},
      {"null routine", keep, keep, true, refhost::kHostErrBadArgument},
      {"null source data", [](fx::Raster &r) { r.data = nullptr; }, keep, false,
       refhost::kHostErrBadArgument},
      {"null destination data", keep, [](fx::Raster &r) { r.data = nullptr; }, false,
       refhost::kHostErrBadArgument},
      {"destination rowBytes too small", keep, [](fx::Raster &r) { r.rowBytes = 28; }, false,
       refhost::kHostErrBadArgument},
      {"negative destination height", keep, [](fx::Raster &r) { r.height = -1; }, false,
       refhost::kHostErrBadArgument},
  };
  for (const Case &c : cases) {
    for (int threads : {1, 8}) {
      SCOPED_TRACE(testing::Message() << c.what << ", threads " << threads);
      // The edits apply to copies of the records, so the two images stay valid for the next case.
      // A rowBytes of 28 holds 7 pixels of 4 bytes, one short of the width of 8.
      fx::Raster s = src.raster();
      fx::Raster d = dst.raster();
      c.editSrc(s);
      c.editDst(d);
      std::atomic<int> calls{0};
      IterateOptions options;
      options.threads = threads;
      EXPECT_EQ(iteratePixelsImpl(s, d, &calls, c.nullRoutine ? nullptr : countingRoutine, options),
                c.want);
      EXPECT_EQ(calls.load(), 0);
    }
  }
}

// The data pointers are null here, which is an error for a record with pixels. With no pixels to
// visit the call must succeed instead, so emptiness has to be decided before the pointers are
// judged.
TEST(PixelIterator, EmptyDestinationCallsNothing) {
  for (const auto &size : {std::pair{0, 0}, std::pair{0, 4}, std::pair{4, 0}}) {
    fx::Raster s{};
    fx::Raster d{};
    d.width = size.first;
    d.height = size.second;
    d.rowBytes = 4 * size.first;
    s = d;
    std::atomic<int> calls{0};
    EXPECT_EQ(iteratePixelsImpl(s, d, &calls, countingRoutine, IterateOptions{}), fx::kErrNone);
    EXPECT_EQ(calls.load(), 0);
  }
}

// Fails with a chosen code at chosen pixels; counts the calls.
struct Failures {
  // Must equal the image's width, or the row-major indices in the list name other pixels.
  std::int32_t width = 0;
  std::vector<std::pair<std::int64_t, fx::Err>> at;  // row-major index, code
  std::atomic<int> calls{0};
  // Meaningful only in a serial run, where calls have an order; -1 means that no call was made.
  std::atomic<std::int64_t> lastSerialIndex{-1};
};

fx::Err failingRoutine(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *,
                       fx::Pixel8 *out) {
  auto *f = static_cast<Failures *>(refcon);
  f->calls.fetch_add(1);
  // Widened before the multiplication. With a width of 50, column 3 of row 10 is index 503.
  const std::int64_t index = std::int64_t{y} * f->width + x;
  f->lastSerialIndex.store(index);
  out->alpha = 1;
  for (const auto &[where, code] : f->at) {
    if (where == index) {
      return code;
    }
  }
  return fx::kErrNone;
}

// Two cases hold the same failures in opposite order: the pixel reached first decides the code,
// not the first entry in the list.
TEST(PixelIterator, SerialRunStopsAtTheFirstFailingPixel) {
  const std::int32_t w = 50;
  const std::int32_t h = 40;
  struct Case {
    std::vector<std::pair<std::int64_t, fx::Err>> failAt;
    fx::Err want;
    std::int64_t stopIndex;
  };
  const Case cases[] = {
      {{{0, 7}}, 7, 0},
      {{{w * h - 1, -12}}, -12, w * h - 1},
      {{{w * 10 + 3, 5}, {w * 30, 6}}, 5, w * 10 + 3},
      {{{w * 30, 6}, {w * 10 + 3, 5}}, 5, w * 10 + 3},
      // Each place within the iterator's step of four columns, and the
      // columns after the last full step (w = 50: 48 and 49).
      {{{w * 5 + 1, 3}}, 3, w * 5 + 1},
      {{{w * 6 + 2, 4}}, 4, w * 6 + 2},
      {{{w * 7 + 48, 9}, {w * 7 + 49, 8}}, 9, w * 7 + 48},
  };
  for (const Case &c : cases) {
    Image src(w, h);
    Image dst(w, h);
    Failures f;
    f.width = w;
    f.at = c.failAt;
    fx::Raster d = dst.raster();
    IterateOptions options;
    options.threads = 1;
    EXPECT_EQ(iteratePixelsImpl(src.raster(), d, &f, failingRoutine, options), c.want);
    // Serial order is row-major: the failing pixel is the last one called.
    EXPECT_EQ(f.calls.load(), c.stopIndex + 1);
    // Together with the count this rules out skipped pixels: a failure at index 503 means 504
    // calls, the last of them at 503.
    EXPECT_EQ(f.lastSerialIndex.load(), c.stopIndex);
  }
}

// The parallel cases below are the ones to run under ThreadSanitizer.
TEST(ParallelIterator, EarliestFailingPixelDecidesTheCodeForEveryThreadCount) {
  const std::int32_t w = 1024;
  const std::int32_t h = 600;  // 150 blocks, so failures land on different workers
  // Code 42 sits on the last pixel of row 300 and 43 on the first of row 301, at indices 308223
  // and 308224. The earlier one must win by a single pixel, although neighbouring rows may belong
  // to different workers. Listing 41 first, at row 590, shows that list order does not matter.
  const std::vector<std::pair<std::int64_t, fx::Err>> failAt = {{std::int64_t{w} * 590 + 5, 41},
                                                                {std::int64_t{w} * 300 + 1023, 42},
                                                                {std::int64_t{w} * 301, 43},
                                                                {std::int64_t{w} * 450, 44}};
  for (int threads : {1, 2, 3, 8, 15, 0}) {
    // Repeated because workers are scheduled differently from run to run, and a wrong choice might
    // show only in some of them.
    for (int round = 0; round < 5; ++round) {
      Image src(w, h);
      Image dst(w, h);
      Failures f;
      f.width = w;
      f.at = failAt;
      fx::Raster d = dst.raster();
      IterateOptions options;
      options.threads = threads;
      EXPECT_EQ(iteratePixelsImpl(src.raster(), d, &f, failingRoutine, options), 42)
          << "threads " << threads;
      // Pixels after the failure may have run on other workers, but the
      // iteration did stop: not every pixel was called.
      EXPECT_LT(f.calls.load(), w * h) << "threads " << threads;
    }
  }
}

// Depends only on the coordinates and the input pixel, so the order of the calls cannot change the
// result. It keeps no state, which is why the callers pass a null refcon.
fx::Err hashRoutine(void *, std::int32_t x, std::int32_t y, const fx::Pixel8 *in, fx::Pixel8 *out) {
  std::uint32_t v = static_cast<std::uint32_t>(x) * 2654435761u ^
                    static_cast<std::uint32_t>(y) * 40503u ^ in->alpha ^ (in->red << 8u);
  v ^= v >> 13;
  out->alpha = static_cast<std::uint8_t>(v);
  out->red = static_cast<std::uint8_t>(v >> 8);
  out->green = static_cast<std::uint8_t>(v >> 16);
  out->blue = static_cast<std::uint8_t>(v >> 24);
  return fx::kErrNone;
}

// The three images have different padding, so their rows lie at different distances in memory and
// each must be walked by its own rowBytes.
TEST(ParallelIterator, SameOutputForEveryThreadCount) {
  const Image src = randomImage(641, 479, 3, 77);
  Image serial(641, 479, 1);
  fx::Raster sd = serial.raster();
  IterateOptions one;
  one.threads = 1;
  ASSERT_EQ(iteratePixelsImpl(src.raster(), sd, nullptr, hashRoutine, one), fx::kErrNone);
  for (int threads : {2, 4, 8, 15, 0}) {
    Image parallel(641, 479, 2);
    fx::Raster pd = parallel.raster();
    IterateOptions options;
    options.threads = threads;
    ASSERT_EQ(iteratePixelsImpl(src.raster(), pd, nullptr, hashRoutine, options), fx::kErrNone);
    EXPECT_TRUE(parallel.samePixels(serial)) << "threads " << threads;
  }
}

TEST(ParallelIterator, ConcurrentIterationsFromSeveralCallers) {
  // Several hosts' renders at once share the cached worker arenas.
  const Image src = randomImage(300, 200, 0, 5);
  Image want(300, 200);
  fx::Raster wd = want.raster();
  ASSERT_EQ(iteratePixelsImpl(src.raster(), wd, nullptr, hashRoutine, IterateOptions{1}),
            fx::kErrNone);
  // Each caller writes to an image of its own; the source is shared and only read.
  std::vector<Image> outs(4, Image(300, 200));
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < outs.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads start. The rest
    // is captured by reference and outlives them, as they are joined below.
    callers.emplace_back([&, i] {
      fx::Raster d = outs[i].raster();
      IterateOptions options;
      options.threads = i % 2 == 0 ? 4 : 0;
      EXPECT_EQ(iteratePixelsImpl(src.raster(), d, nullptr, hashRoutine, options), fx::kErrNone);
    });
  }
  // Must come before the comparison, which would otherwise read images still being written.
  // Destroying an unjoined thread would also end the program.
  for (std::thread &t : callers) {
    t.join();
  }
  for (const Image &out : outs) {
    EXPECT_TRUE(out.samePixels(want));
  }
}

// The worker pool under the iterator: an exception from a block reaches the
// caller, and the pool stays parallel afterwards (more failed calls than it
// has job slots must not leave it serial).
TEST(ParallelIterator, PoolSurvivesBlocksThatThrow) {
  for (int round = 0; round < 100; ++round) {
    EXPECT_THROW(refhost::parallelBlocks(8, 200, 1,
                                         [](std::int64_t begin, std::int64_t) {
                                           // Throws only in a block that begins exactly at 120, so
                                           // the 200 items must be split with a boundary there.
                                           if (begin == 120) {
                                             throw std::runtime_error("block failed");
                                           }
                                         }),
                 std::runtime_error);
  }
  // Guards the set of thread ids, which is not safe to change from several workers; the count of
  // covered items is atomic and needs no lock.
  std::mutex lock;
  std::set<std::thread::id> workers;
  std::atomic<std::int64_t> covered{0};
  refhost::parallelBlocks(8, 4000, 1, [&](std::int64_t begin, std::int64_t end) {
    covered.fetch_add(end - begin);
    // Volatile keeps the compiler from removing the loop. The work makes each block last long
    // enough for other workers to join before one thread has taken them all.
    volatile std::uint64_t spin = 0;
    for (int i = 0; i < 20000; ++i) {
      spin = spin + static_cast<std::uint64_t>(i);
    }
    // Taken after the spin, so the blocks' work itself is not serialized.
    const std::lock_guard<std::mutex> guard(lock);
    workers.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(covered.load(), 4000);
  // Asks for more than one worker rather than all 8, since how many take part depends on
  // scheduling.
  EXPECT_GT(workers.size(), 1u);
}

}  // namespace
