// Each edge routine against its plain form, per band pixel (a pixel that
// runs the noise), on one core, at Complexity 2 and 10. The band comes from
// the host's border pass over the 1920 x 1080 sample layer at the module's
// default settings, so the pixels are the ones a real render walks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/baseline/plain_routines.h"
#include "bench/baseline/scene.h"

namespace {

using fwbench::BandPixel;

struct RoutineCase {
  std::unique_ptr<fwbench::Scene> scene;
  std::vector<BandPixel> band;
};

// Both forms over an even spread of at most 8192 band pixels; any byte that
// differs stops the run, since timing a wrong routine would mean nothing.
void checkSameBytes(const RoutineCase &c) {
  const fx::PixelRoutine fast = c.scene->settings.routine;
  const fx::PixelRoutine plain = fwbench::plainRoutine(c.scene->edgeType);
  const std::size_t step = std::max<std::size_t>(1, c.band.size() / 8192);
  for (std::size_t i = 0; i < c.band.size(); i += step) {
    const BandPixel &p = c.band[i];
    fx::Pixel8 a = p.out;
    fx::Pixel8 b = p.out;
    fast(c.scene->ctx.get(), p.x, p.y, &p.in, &a);
    plain(c.scene->ctx.get(), p.x, p.y, &p.in, &b);
    if (fwbench::packPixel(a) != fwbench::packPixel(b)) {
      fwbench::failBench(std::string(fwbench::typeName(c.scene->edgeType)) + ": pixel (" +
                         std::to_string(p.x) + ", " + std::to_string(p.y) +
                         ") differs between the module and the plain form");
    }
  }
}

// Built and checked once per type and complexity, then shared by both forms
// and every repetition.
const RoutineCase &routineCase(std::int32_t edgeType, std::int32_t complexity) {
  static std::map<std::pair<std::int32_t, std::int32_t>, RoutineCase> cases;
  const auto key = std::make_pair(edgeType, complexity);
  auto it = cases.find(key);
  if (it == cases.end()) {
    RoutineCase c;
    c.scene = fwbench::makeScene(fwbench::valuesFor(edgeType, complexity, fwbench::hdSize()));
    c.band = fwbench::bandPixels(*c.scene);
    checkSameBytes(c);
    it = cases.emplace(key, std::move(c)).first;
  }
  return it->second;
}

void routineBench(benchmark::State &state, std::int32_t edgeType, std::int32_t complexity,
                  bool plain) {
  const RoutineCase &c = routineCase(edgeType, complexity);
  fx::PixelRoutine routine = plain ? fwbench::plainRoutine(edgeType) : c.scene->settings.routine;
  // Both forms are called through a pointer, as the host calls them.
  benchmark::DoNotOptimize(routine);
  void *ctx = c.scene->ctx.get();
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (const BandPixel &p : c.band) {
      fx::Pixel8 out = p.out;
      routine(ctx, p.x, p.y, &p.in, &out);
      sum += fwbench::packPixel(out);
    }
    benchmark::DoNotOptimize(sum);
  }
  const auto band = static_cast<double>(c.band.size());
  state.counters["band_px"] = band;
  // Seconds per band pixel (shown with an SI prefix: 25n is 25 ns).
  state.counters["per_px"] = benchmark::Counter(
      band, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Module and plain form of one case next to each other, so machine load
// drifts onto both alike.
bool registerRoutineBenches() {
  for (std::int32_t type = 1; type <= fwbench::kEdgeTypes; ++type) {
    for (const std::int32_t complexity : {2, 10}) {
      for (const bool plain : {false, true}) {
        const std::string name = std::string("routine/") + fwbench::typeName(type) + "/c" +
                                 std::to_string(complexity) + (plain ? "/plain" : "/module");
        benchmark::RegisterBenchmark(name.c_str(), routineBench, type, complexity, plain)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}

[[maybe_unused]] const bool kRegistered = registerRoutineBenches();

}  // namespace
