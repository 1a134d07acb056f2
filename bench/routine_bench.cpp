// Each edge routine against its plain form, per band pixel (a pixel that
// runs the noise), on one core, at Complexity 2 and 10. The band comes from
// the host's border pass over the 1920 x 1080 sample layer at the module's
// default settings, so the pixels are the ones a real render walks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/baseline/plain_routines.h"
#include "bench/baseline/scene.h"
#include "render/edge_context.h"
#include "render/walk_tables.h"

namespace {

using fwbench::BandPixel;

// The module with the render's walk tables, the module with a context
// without them (every value formed per pixel), and the plain form.
enum class Form { Module, Untabled, Plain };

struct RoutineCase {
  std::unique_ptr<fwbench::Scene> scene;
  std::unique_ptr<fraywick::EdgeContext> untabled;  // the scene's context, tables dropped
  std::vector<BandPixel> band;
  std::vector<BandPixel> exits;  // every other pixel: settled by an exit
  bool exitsReady = false;
};

// Every form over an even spread of at most 8192 of the pixels; any byte
// that differs stops the run, since timing a wrong routine would mean nothing.
void checkSameBytes(const RoutineCase &c, const std::vector<BandPixel> &pixels) {
  const fwbench::Scene &scene = *c.scene;
  const fx::PixelRoutine fast = scene.settings.routine;
  const fx::PixelRoutine plain = fwbench::plainRoutine(scene.edgeType);
  const std::size_t step = std::max<std::size_t>(1, pixels.size() / 8192);
  for (std::size_t i = 0; i < pixels.size(); i += step) {
    const BandPixel &p = pixels[i];
    fx::Pixel8 a = p.out;
    fx::Pixel8 b = p.out;
    fx::Pixel8 u = p.out;
    fast(scene.ctx.get(), p.x, p.y, &p.in, &a);
    fast(c.untabled.get(), p.x, p.y, &p.in, &u);
    plain(scene.ctx.get(), p.x, p.y, &p.in, &b);
    if (fwbench::packPixel(a) != fwbench::packPixel(b) ||
        fwbench::packPixel(u) != fwbench::packPixel(b)) {
      fwbench::failBench(std::string(fwbench::typeName(scene.edgeType)) + ": pixel (" +
                         std::to_string(p.x) + ", " + std::to_string(p.y) +
                         ") differs between the module and the plain form");
    }
  }
}

// Built and checked once per type and complexity, then shared by every form
// and every repetition, in whatever order the repetitions run. The pixels an
// exit settles are collected only for the cases that time them.
RoutineCase &routineCase(std::int32_t edgeType, std::int32_t complexity, bool exits) {
  static std::map<std::pair<std::int32_t, std::int32_t>, RoutineCase> cases;
  RoutineCase &c = cases[{edgeType, complexity}];
  if (!c.scene) {
    c.scene = fwbench::makeScene(fwbench::valuesFor(edgeType, complexity, fwbench::hdSize()));
    c.band = fwbench::bandPixels(*c.scene);
    c.untabled = std::make_unique<fraywick::EdgeContext>(*c.scene->ctx);
    c.untabled->tables = fraywick::WalkTables{};
    checkSameBytes(c, c.band);
  }
  if (exits && !c.exitsReady) {
    c.exits = fwbench::exitPixels(*c.scene);
    checkSameBytes(c, c.exits);
    c.exitsReady = true;
  }
  return c;
}

// exits: time the pixels an exit settles instead of the band.
void routineBench(benchmark::State &state, std::int32_t edgeType, std::int32_t complexity,
                  Form form, bool exits) {
  const RoutineCase &c = routineCase(edgeType, complexity, exits);
  const std::vector<BandPixel> &pixels = exits ? c.exits : c.band;
  fx::PixelRoutine routine =
      form == Form::Plain ? fwbench::plainRoutine(edgeType) : c.scene->settings.routine;
  // Every form is called through a pointer, as the host calls them.
  benchmark::DoNotOptimize(routine);
  void *ctx = form == Form::Untabled ? static_cast<void *>(c.untabled.get())
                                     : static_cast<void *>(c.scene->ctx.get());
  // The outputs go to an array that holds the border pass's pixels, as the
  // host's destination raster does, and are not read back while timed: a
  // read right after each call would time how the routine's stores reach
  // that read, which no host does.
  std::vector<fx::Pixel8> outs(pixels.size());
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < pixels.size(); ++i) outs[i] = pixels[i].out;
    state.ResumeTiming();
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const BandPixel &p = pixels[i];
      routine(ctx, p.x, p.y, &p.in, &outs[i]);
    }
    benchmark::DoNotOptimize(outs.data());
    benchmark::ClobberMemory();
  }
  const auto count = static_cast<double>(pixels.size());
  state.counters[exits ? "exit_px" : "band_px"] = count;
  // Seconds per pixel (shown with an SI prefix: 25n is 25 ns).
  state.counters["per_px"] = benchmark::Counter(
      count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The forms of one case next to each other, so that in the default order
// machine load drifts onto them alike. The exits read no table.
bool registerRoutineBenches() {
  const auto add = [](std::int32_t type, const std::string &what, std::int32_t complexity,
                      bool exits) {
    for (const Form form : {Form::Module, Form::Untabled, Form::Plain}) {
      if (exits && form == Form::Untabled) continue;
      std::string name = "routine/";
      name += fwbench::typeName(type);
      name += '/';
      name += what;
      name += form == Form::Plain ? "/plain" : (form == Form::Untabled ? "/untabled" : "/module");
      benchmark::RegisterBenchmark(name.c_str(), routineBench, type, complexity, form, exits)
          ->Unit(benchmark::kMillisecond);
    }
  };
  for (std::int32_t type = 1; type <= fwbench::kEdgeTypes; ++type) {
    add(type, "c2", 2, false);
    // What the pixels outside the band cost; the complexity does not matter.
    add(type, "exits", 2, true);
    add(type, "c10", 10, false);
  }
  return true;
}

[[maybe_unused]] const bool kRegistered = registerRoutineBenches();

}  // namespace
