// Whole frames of the built-in sample: through the reference host (a session
// over the built fraywick.so), and split into the host's copy, border pass
// and pixel iteration, the last with the module's routine and with its plain
// form. 1920 x 1080 and 3840 x 2160, one thread and all threads, every edge
// type, default settings and Complexity 10.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "bench/baseline/plain_routines.h"
#include "bench/baseline/scene.h"
#include "refhost/copy_raster.h"
#include "refhost/image.h"
#include "refhost/param_model.h"
#include "refhost/pixel_iterator.h"
#include "refhost/session.h"

namespace {

using fwbench::FrameSize;

constexpr std::int32_t kDefaultComplexity = 0;  // keep the module's default

// Parts joined by "/". Appending, not prefixing: g++ 12 sees a false
// overlap in literal + std::string.
std::string benchName(std::initializer_list<std::string> parts) {
  std::string name;
  for (const std::string &p : parts) {
    if (!name.empty()) name += '/';
    name += p;
  }
  return name;
}

std::string threadsLabel(int threads) {
  std::string label = "t";
  label += threads == 0 ? std::string("all") : std::to_string(threads);
  return label;
}

std::string complexityLabel(std::int32_t complexity) {
  std::string label = "c";
  label += complexity == kDefaultComplexity ? std::string("def") : std::to_string(complexity);
  return label;
}

fx::Err iterateOver(const fwbench::Scene &scene, refhost::Image &work, fx::PixelRoutine routine,
                    int threads) {
  refhost::IterateOptions options;
  options.threads = threads;
  fx::Raster dst = work.raster();
  return refhost::iteratePixelsImpl(scene.input->raster(), dst, scene.ctx.get(), routine, options);
}

// FNV-1a over the visible pixels, so a finished frame can be recognised
// without keeping it.
std::uint64_t frameHash(const refhost::Image &image) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::int32_t y = 0; y < image.height(); ++y) {
    for (std::int32_t x = 0; x < image.width(); ++x) {
      h = (h ^ fwbench::packPixel(image.at(x, y))) * 1099511628211ull;
    }
  }
  return h;
}

// A scene and the hash of the module's finished frame, checked once: the
// plain form must give the very same frame, and so must the render through
// the host.
struct FrameCase {
  std::unique_ptr<fwbench::Scene> scene;
  std::uint64_t frame = 0;
  double bandPixels = 0.0;
  bool sessionChecked = false;
};

void buildCase(FrameCase &c, std::int32_t edgeType, std::int32_t complexity,
               const FrameSize &size) {
  c.scene = fwbench::makeScene(fwbench::valuesFor(edgeType, complexity, size));
  c.bandPixels = static_cast<double>(fwbench::bandPixels(*c.scene).size());
  refhost::Image module = *c.scene->bordered;
  refhost::Image plain = *c.scene->bordered;
  if (iterateOver(*c.scene, module, c.scene->settings.routine, 0) != fx::kErrNone ||
      iterateOver(*c.scene, plain, fwbench::plainRoutine(edgeType), 0) != fx::kErrNone) {
    fwbench::failBench("pixel iteration");
  }
  if (!module.samePixels(plain)) {
    fwbench::failBench(std::string(fwbench::typeName(edgeType)) + " " + size.label +
                       ": the plain form renders a different frame");
  }
  c.frame = frameHash(module);
}

// Kept for the whole run (the layers are shared between cases), so the
// repetitions may run in any order.
FrameCase &frameCase(std::int32_t edgeType, std::int32_t complexity, const FrameSize &size) {
  static std::map<std::tuple<std::int32_t, std::int32_t, std::string>, FrameCase> cases;
  FrameCase &c = cases[{edgeType, complexity, size.label}];
  if (!c.scene) buildCase(c, edgeType, complexity, size);
  return c;
}

refhost::Session &benchSession() {
  static const std::unique_ptr<refhost::Session> session = [] {
    refhost::SessionOptions options;
    options.logCalls = false;
    auto s = std::make_unique<refhost::Session>(fwbench::benchModule(), options);
    const refhost::Result r = s->prepare();
    if (!r.ok()) fwbench::failBench("session prepare: code " + std::to_string(r.code));
    return s;
  }();
  return *session;
}

void setSessionValues(refhost::Session &session, std::int32_t edgeType, std::int32_t complexity) {
  refhost::ParamModel &m = session.params();
  const fraywick::RenderValues &defaults = fwbench::defaultValues();
  const std::int32_t c = complexity == kDefaultComplexity ? defaults.complexity : complexity;
  std::string error = m.setPopup(fraywick::paramSlot(fraywick::ParamIndex::EdgeType), edgeType);
  if (error.empty()) error = m.setInt(fraywick::paramSlot(fraywick::ParamIndex::Complexity), c);
  if (!error.empty()) fwbench::failBench(error);
  // A host refreshes the controls after a change.
  if (!session.refresh().ok()) fwbench::failBench("refresh");
}

void frameCounters(benchmark::State &state, double bandPixels) {
  // Seconds per frame and per band pixel, shown with SI prefixes (12m is
  // 12 ms, 25n is 25 ns).
  state.counters["per_frame"] = benchmark::Counter(
      1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  if (bandPixels > 0.0) {
    state.counters["band_px"] = bandPixels;
    state.counters["per_band_px"] = benchmark::Counter(
        bandPixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
}

// The whole render command through the reference host.
void frameBench(benchmark::State &state, std::int32_t edgeType, std::int32_t complexity,
                FrameSize size, int threads) {
  FrameCase &c = frameCase(edgeType, complexity, size);
  refhost::Session &session = benchSession();
  setSessionValues(session, edgeType, complexity);
  refhost::RenderOptions options;
  options.threads = threads;
  refhost::Image output;
  if (!c.sessionChecked) {
    const refhost::Result r = session.render(*c.scene->input, output, options);
    if (!r.ok()) fwbench::failBench("render: code " + std::to_string(r.code));
    if (frameHash(output) != c.frame) {
      fwbench::failBench(std::string(fwbench::typeName(edgeType)) + " " + size.label +
                         ": the host's render differs from the module's frame");
    }
    c.sessionChecked = true;
  }
  for (auto _ : state) {
    const refhost::Result r = session.render(*c.scene->input, output, options);
    benchmark::DoNotOptimize(r.code);
    benchmark::ClobberMemory();
  }
  frameCounters(state, c.bandPixels);
}

void copyBench(benchmark::State &state, FrameSize size, int threads) {
  const auto input = fwbench::sampleLayer(size.width, size.height);
  refhost::Image work(size.width, size.height);
  fx::Raster dst = work.raster();
  for (auto _ : state) {
    benchmark::DoNotOptimize(refhost::copyRasterPixels(input->raster(), dst, threads));
    benchmark::ClobberMemory();
  }
  frameCounters(state, 0.0);
}

// The border pass as the type's render asks for it; each iteration starts
// from the copied layer again, untimed. The restore runs on as many threads
// as the timed part: in a render the host's copy runs shortly before on the
// same pool, and after a serial restore every worker would first have to wake.
void borderBench(benchmark::State &state, std::int32_t edgeType, FrameSize size, int threads) {
  const FrameCase &c = frameCase(edgeType, kDefaultComplexity, size);
  refhost::Image work(size.width, size.height);
  fx::Raster dst = work.raster();
  for (auto _ : state) {
    state.PauseTiming();
    refhost::copyRasterPixels(c.scene->input->raster(), dst, threads);
    state.ResumeTiming();
    benchmark::DoNotOptimize(fwbench::borderPassOver(work, c.scene->settings, threads));
    benchmark::ClobberMemory();
  }
  frameCounters(state, 0.0);
}

// The pixel iteration alone, from the border pass's output (restored,
// untimed, before each iteration, on the timed part's threads as above: in a
// render the border pass has just run on the same pool).
void pixelsBench(benchmark::State &state, std::int32_t edgeType, std::int32_t complexity,
                 FrameSize size, int threads, bool plain) {
  const FrameCase &c = frameCase(edgeType, complexity, size);
  const fx::PixelRoutine routine =
      plain ? fwbench::plainRoutine(edgeType) : c.scene->settings.routine;
  refhost::Image work = *c.scene->bordered;
  fx::Raster dst = work.raster();
  const fx::Raster bordered = c.scene->bordered->raster();
  for (auto _ : state) {
    state.PauseTiming();
    refhost::copyRasterPixels(bordered, dst, threads);
    state.ResumeTiming();
    benchmark::DoNotOptimize(iterateOver(*c.scene, work, routine, threads));
    benchmark::ClobberMemory();
  }
  frameCounters(state, c.bandPixels);
}

void configure(benchmark::internal::Benchmark *b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

bool registerFrameBenches() {
  const FrameSize sizes[] = {fwbench::hdSize(), fwbench::uhdSize()};
  const std::int32_t complexities[] = {kDefaultComplexity, 10};
  const int threadCounts[] = {1, 0};
  for (const FrameSize &size : sizes) {
    for (std::int32_t type = 1; type <= fwbench::kEdgeTypes; ++type) {
      for (const std::int32_t c : complexities) {
        for (const int t : threadCounts) {
          const std::string name = benchName(
              {"frame", size.label, fwbench::typeName(type), complexityLabel(c), threadsLabel(t)});
          configure(benchmark::RegisterBenchmark(name.c_str(), frameBench, type, c, size, t));
        }
      }
    }
  }
  // The split at 4K.
  const FrameSize size = fwbench::uhdSize();
  for (const int t : threadCounts) {
    configure(benchmark::RegisterBenchmark(
        benchName({"split", size.label, "copy", threadsLabel(t)}).c_str(), copyBench, size, t));
  }
  for (std::int32_t type = 1; type <= fwbench::kEdgeTypes; ++type) {
    for (const int t : threadCounts) {
      const std::string name =
          benchName({"split", size.label, "border", fwbench::typeName(type), threadsLabel(t)});
      configure(benchmark::RegisterBenchmark(name.c_str(), borderBench, type, size, t));
    }
    for (const std::int32_t c : complexities) {
      for (const int t : threadCounts) {
        for (const bool plain : {false, true}) {
          const std::string name =
              benchName({"split", size.label, "pixels", fwbench::typeName(type), complexityLabel(c),
                         threadsLabel(t), plain ? "plain" : "module"});
          configure(
              benchmark::RegisterBenchmark(name.c_str(), pixelsBench, type, c, size, t, plain));
        }
      }
    }
  }
  return true;
}

[[maybe_unused]] const bool kRegistered = registerFrameBenches();

}  // namespace
