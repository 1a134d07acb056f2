// The reference host's render services: pixel iteration, copy and the border
// pass, on 1 thread and on all threads.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/baseline/plain_distance.h"
#include "refhost/border_pass.h"
#include "refhost/copy_raster.h"
#include "refhost/distance_transform.h"
#include "refhost/image.h"
#include "refhost/pixel_iterator.h"
#include "refhost/sample_layer.h"

namespace {

fx::Err doNothing(void *, std::int32_t, std::int32_t, const fx::Pixel8 *, fx::Pixel8 *) {
  return fx::kErrNone;
}

void setPixelCounters(benchmark::State &state, std::int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  // Time per pixel, in seconds (shown with an SI prefix, e.g. 1.2n).
  state.counters["per_px"] = benchmark::Counter(
      static_cast<double>(pixels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: width, height, threads (0 = all cores).
void iteratePixelsOverhead(benchmark::State &state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  const refhost::Image src(w, h);
  refhost::Image dst(w, h);
  fx::Raster d = dst.raster();
  refhost::IterateOptions options;
  options.threads = static_cast<int>(state.range(2));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        refhost::iteratePixelsImpl(src.raster(), d, nullptr, doNothing, options));
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, std::int64_t{w} * h);
}
BENCHMARK(iteratePixelsOverhead)
    ->ArgNames({"w", "h", "threads"})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Args({3840, 2160, 1})
    ->Args({3840, 2160, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same calls as iteratePixelsOverhead made the plain way, one thread:
// row by row, pixel by pixel, each pixel's address formed from the row's,
// stopping at the first error.
[[gnu::noinline]] fx::Err iteratePlain(const fx::Raster &src, fx::Raster &dst, fx::PixelRoutine fn,
                                       void *refcon) {
  for (std::int32_t y = 0; y < dst.height; ++y) {
    const auto *in = reinterpret_cast<const fx::Pixel8 *>(
        reinterpret_cast<const unsigned char *>(src.data) + std::ptrdiff_t{y} * src.rowBytes);
    auto *out = reinterpret_cast<fx::Pixel8 *>(reinterpret_cast<unsigned char *>(dst.data) +
                                               std::ptrdiff_t{y} * dst.rowBytes);
    for (std::int32_t x = 0; x < dst.width; ++x) {
      const fx::Err err = fn(refcon, x, y, in + x, out + x);
      if (err != fx::kErrNone) return err;
    }
  }
  return fx::kErrNone;
}

// Arguments: width, height.
void iteratePixelsPlain(benchmark::State &state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  const refhost::Image src(w, h);
  refhost::Image dst(w, h);
  fx::Raster d = dst.raster();
  // Read through volatile, so the compiler cannot see which routine is
  // called, as the host's loop cannot see a module's.
  fx::PixelRoutine volatile routine = doNothing;
  for (auto _ : state) {
    benchmark::DoNotOptimize(iteratePlain(src.raster(), d, routine, nullptr));
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, std::int64_t{w} * h);
}
BENCHMARK(iteratePixelsPlain)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A routine with work of its own (about as much as a noise octave walk), to
// see how the iteration scales when the pixels, not memory, are the cost.
fx::Err busyRoutine(void *, std::int32_t x, std::int32_t y, const fx::Pixel8 *in, fx::Pixel8 *out) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y);
  for (int i = 0; i < 24; ++i) {
    h = (h ^ (h >> 15)) * 2246822519u + in->alpha;
  }
  out->alpha = static_cast<std::uint8_t>(h);
  return fx::kErrNone;
}

// Arguments: threads (0 = all cores); a 3840 x 2160 frame.
void iteratePixelsBusy(benchmark::State &state) {
  const refhost::Image src(3840, 2160);
  refhost::Image dst(3840, 2160);
  fx::Raster d = dst.raster();
  refhost::IterateOptions options;
  options.threads = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        refhost::iteratePixelsImpl(src.raster(), d, nullptr, busyRoutine, options));
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, std::int64_t{3840} * 2160);
}
BENCHMARK(iteratePixelsBusy)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void copyRaster(benchmark::State &state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  const refhost::Image src = refhost::makeSampleLayer(w, h);
  refhost::Image dst(w, h);
  fx::Raster d = dst.raster();
  for (auto _ : state) {
    benchmark::DoNotOptimize(refhost::copyRasterPixels(src.raster(), d));
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, std::int64_t{w} * h);
}
BENCHMARK(copyRaster)
    ->ArgNames({"w", "h"})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond);

// Every pixel opaque or clear at random, half and half: nearly every pixel
// is next to one of the other side, so no distance can be left out at any
// radius. The border pass's worst case beside the sample's broad shapes.
refhost::Image noiseLayer(std::int32_t w, std::int32_t h) {
  refhost::Image image(w, h);
  std::mt19937 rng(7);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint32_t v = rng();
      fx::Pixel8 &p = image.at(x, y);
      p.alpha = (v & 1) != 0 ? 255 : 0;
      p.red = static_cast<std::uint8_t>(v >> 8);
      p.green = static_cast<std::uint8_t>(v >> 16);
      p.blue = static_cast<std::uint8_t>(v >> 24);
    }
  }
  return image;
}

// Arguments: mode, radius, threads, width, height. Each iteration starts from
// the layer again; restoring it is not timed, and runs on the same threads
// so that the workers are awake when the pass starts, as in a render.
void timeBorderPass(benchmark::State &state, const refhost::Image &layer) {
  const auto mode = static_cast<std::int32_t>(state.range(0));
  const auto radius = static_cast<double>(state.range(1));
  const auto threads = static_cast<int>(state.range(2));
  const std::int32_t w = layer.width();
  const std::int32_t h = layer.height();
  refhost::Image work(w, h);
  fx::Raster r = work.raster();
  for (auto _ : state) {
    state.PauseTiming();
    refhost::copyRasterPixels(layer.raster(), r, threads);
    state.ResumeTiming();
    fx::BorderProgress progress;
    progress.end = w * h * 3;
    benchmark::DoNotOptimize(refhost::runBorderPassImpl(r, radius, mode, &progress, threads));
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, std::int64_t{w} * h);
}

void borderPass(benchmark::State &state) {
  const auto w = static_cast<std::int32_t>(state.range(3));
  const auto h = static_cast<std::int32_t>(state.range(4));
  timeBorderPass(state, refhost::makeSampleLayer(w, h));
}
BENCHMARK(borderPass)
    ->ArgNames({"mode", "radius", "threads", "w", "h"})
    ->ArgsProduct({{refhost::kBorderModeOutside, refhost::kBorderModeAlpha},
                   {1, 8, 500},
                   {1, 0},
                   {1920},
                   {1080}})
    ->Args({refhost::kBorderModeOutside, 8, 0, 3840, 2160})
    ->Args({refhost::kBorderModeAlpha, 8, 0, 3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void borderPassNoise(benchmark::State &state) {
  const auto w = static_cast<std::int32_t>(state.range(3));
  const auto h = static_cast<std::int32_t>(state.range(4));
  timeBorderPass(state, noiseLayer(w, h));
}
BENCHMARK(borderPassNoise)
    ->ArgNames({"mode", "radius", "threads", "w", "h"})
    ->ArgsProduct({{refhost::kBorderModeOutside, refhost::kBorderModeAlpha},
                   {1, 500},
                   {1, 0},
                   {1920},
                   {1080}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The sample layer's inside pixels (alpha at least 128, the border pass's
// split) as a feature mask.
refhost::FeatureMask insideMask(std::int32_t w, std::int32_t h) {
  const refhost::Image sample = refhost::makeSampleLayer(w, h);
  refhost::FeatureMask mask;
  mask.width = w;
  mask.height = h;
  mask.isFeature.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      mask.isFeature[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                     static_cast<std::size_t>(x)] = sample.at(x, y).alpha >= 128 ? 1 : 0;
    }
  }
  return mask;
}

// Arguments: width, height, form (0 the plain transform, 1 the host's, one
// thread: squared distances and nearest positions). Before timing, the plain
// distances must equal the host's at every pixel, or the run aborts.
void distanceTransform(benchmark::State &state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  const bool plain = state.range(2) == 0;
  const refhost::FeatureMask mask = insideMask(w, h);
  const refhost::DistanceField exact = refhost::distanceTransform(mask, 1);
  const std::vector<double> check = fwbench::plainDistanceTransform(mask.isFeature, w, h);
  for (std::size_t i = 0; i < check.size(); ++i) {
    const bool none = exact.distance2[i] == refhost::kNoFeature;
    if (none ? check[i] < fwbench::kPlainFar
             : check[i] != static_cast<double>(exact.distance2[i])) {
      std::fprintf(stderr, "benchmark setup failed: plain distance differs at pixel %zu\n", i);
      std::abort();
    }
  }
  for (auto _ : state) {
    if (plain) {
      benchmark::DoNotOptimize(fwbench::plainDistanceTransform(mask.isFeature, w, h));
    } else {
      benchmark::DoNotOptimize(refhost::distanceTransform(mask, 1));
    }
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, std::int64_t{w} * h);
}
BENCHMARK(distanceTransform)
    ->ArgNames({"w", "h", "host"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
