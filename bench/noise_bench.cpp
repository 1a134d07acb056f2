// Noise engine costs: lattice build, one sample of each kind, one octave of
// the walk. Per-call figures are shown as the "per_call" / "per_octave"
// counters (seconds per item).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/context_block.h"
#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/numeric.h"
#include "render/octave_walk.h"
#include "render/sampler_dispatch.h"
#include "render/sampling.h"
#include "render/walk_tables.h"

namespace {

using namespace fraywick;

constexpr int kPoints = 4096;

std::unique_ptr<Lattice> benchLattice() {
  auto l = std::make_unique<Lattice>();
  buildLattice(3 * kQuarterTurn, kQuarterTurn, 2123366400, 0.375, *l);
  return l;
}

// Pseudo-random points within +-2000, both signs, all fractions.
std::vector<WalkPoint> spreadPoints() {
  std::vector<WalkPoint> points(kPoints);
  std::uint32_t s = 20240601u;
  for (WalkPoint &p : points) {
    p.x = lcgSigned(s) * 2000.0 + lcgSigned(s) * 0.5;
    p.y = lcgSigned(s) * 2000.0 + lcgSigned(s) * 0.5;
  }
  return points;
}

benchmark::Counter perItem(double items) {
  return benchmark::Counter(
      items, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildLattice(benchmark::State &state) {
  auto l = std::make_unique<Lattice>();
  std::int32_t key = 0;
  for (auto _ : state) {
    buildLattice(key, kQuarterTurn, 2123366400, 0.5, *l);
    benchmark::DoNotOptimize(l->v[4095]);
    key += kQuarterTurn;
  }
}
BENCHMARK(BM_BuildLattice);

// Writes a block several times the largest cache, so whatever the caches
// held before is gone: what a render finds after the frame before it, whose
// copy, border pass and pixels moved some 100 MB through them.
class CacheSweep {
 public:
  CacheSweep() {
    std::size_t largest = 0;
    for (const auto &cache : benchmark::CPUInfo::Get().caches) {
      if (cache.size > 0) largest = std::max(largest, static_cast<std::size_t>(cache.size));
    }
    bytes_.resize(std::max(largest * 3, std::size_t{64} << 20));
  }
  void run() {
    for (std::size_t i = 0; i < bytes_.size(); i += 64) ++bytes_[i];
    benchmark::DoNotOptimize(bytes_.data());
  }

 private:
  std::vector<unsigned char> bytes_;
};

// Filling the walk tables of a 3840 x 2160 frame (per render, on one core):
// Arg(0) octaves for the bicubic walk, Arg(1) 1 for the Rusty types' form,
// Arg(2) 1 to sweep the caches before each build (untimed). Warm, the same
// block is rewritten in the cache; cold, every line of it comes from
// memory first, as in a render.
void BM_BuildWalkTables(benchmark::State &state) {
  const auto octaves = static_cast<std::int32_t>(state.range(0));
  const WalkForm form = state.range(1) == 1 ? WalkForm::Bilinear : WalkForm::Bicubic;
  const bool cold = state.range(2) == 1;
  ContextBlock ctx = allocateContext(form, 3840, 2160, octaves);
  if (!ctx || ctx->tables.columns == 0) {
    state.SkipWithError("no tables");
    return;
  }
  ctx->octaves = octaves;
  // As a render's lattice would say; the fill's path depends on it.
  ctx->lattice.avx2Ready = cpuHasAvx2();
  ctx->freqX = 0.0213;
  ctx->freqY = 0.0213;
  ctx->phaseX = 1920.0 * ctx->freqX;
  ctx->phaseY = 1080.0 * ctx->freqY;
  std::unique_ptr<CacheSweep> sweep = cold ? std::make_unique<CacheSweep>() : nullptr;
  for (auto _ : state) {
    if (sweep) {
      state.PauseTiming();
      sweep->run();
      state.ResumeTiming();
    }
    buildWalkTables(*ctx);
    benchmark::DoNotOptimize(ctx->tables.cubicX[0].w[0]);
  }
}
BENCHMARK(BM_BuildWalkTables)
    ->ArgNames({"octaves", "bilinear", "cold"})
    ->ArgsProduct({{2, 10}, {0}, {0, 1}})
    ->ArgsProduct({{3, 11}, {1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The lattice records which path this processor takes; `baseline` forces the
// SSE2 path so both can be compared on one machine.
template <class Sampler>
void sampleLoop(benchmark::State &state, Sampler sample, bool baseline = false) {
  const auto l = benchLattice();
  if (baseline) l->avx2Ready = false;
  const std::vector<WalkPoint> points = spreadPoints();
  for (auto _ : state) {
    double sum = 0.0;
    for (const WalkPoint &p : points) sum += sample(p.x, p.y, *l);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_call"] = perItem(kPoints);
}

void BM_SampleBicubic(benchmark::State &state) {
  sampleLoop(state, BicubicSampler{});
}
BENCHMARK(BM_SampleBicubic);

void BM_SampleBicubicBaseline(benchmark::State &state) {
  sampleLoop(state, BicubicSampler{}, true);
}
BENCHMARK(BM_SampleBicubicBaseline);

void BM_SampleBicubicReference(benchmark::State &state) {
  sampleLoop(state,
             [](double x, double y, const Lattice &l) { return sampleBicubicReference(x, y, l); });
}
BENCHMARK(BM_SampleBicubicReference);

void BM_SampleBilinear(benchmark::State &state) {
  sampleLoop(state, BilinearSampler{});
}
BENCHMARK(BM_SampleBilinear);

void BM_SampleBilinearReference(benchmark::State &state) {
  sampleLoop(state,
             [](double x, double y, const Lattice &l) { return sampleBilinearReference(x, y, l); });
}
BENCHMARK(BM_SampleBilinearReference);

// A band of pixels of a 1920 x 1080 render at Scale 100, no offset: start
// points as the render pass sets them up. Argument: octaves.
template <class Sampler>
void walkLoop(benchmark::State &state, Sampler sample, bool baseline = false) {
  const auto ctx = std::make_unique<EdgeContext>();
  buildLattice(0, kQuarterTurn, 2123366400, 0.0, ctx->lattice);
  if (baseline) ctx->lattice.avx2Ready = false;
  const double h = 1.0 / 1080.0;
  ctx->freqX = h * 4000.0 / 100.0;
  ctx->freqY = h * 4000.0 / 100.0;
  ctx->phaseX = 1920.0 * 0.5 * ctx->freqX;
  ctx->phaseY = 1080.0 * 0.5 * ctx->freqY;
  std::vector<WalkPoint> starts;
  for (std::int32_t y = 200; y < 880; y += 85) {
    for (std::int32_t x = 300; x < 1620; x += 3) starts.push_back(walkStart(*ctx, x, y));
  }
  const auto octaves = static_cast<std::int32_t>(state.range(0));
  const auto rule = [](double v, double s) {
    return v + s * ((1.0 - std::fabs(v)) * std::fabs(v));
  };
  for (auto _ : state) {
    double sum = 0.0;
    for (const WalkPoint &p : starts)
      sum += octaveWalk(p, octaves, ctx->lattice, 1.0, 0.5, sample, rule);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_octave"] = perItem(static_cast<double>(starts.size()) * octaves);
}

void BM_WalkBicubic(benchmark::State &state) {
  walkLoop(state, BicubicSampler{});
}
BENCHMARK(BM_WalkBicubic)->Arg(2)->Arg(10);

void BM_WalkBicubicBaseline(benchmark::State &state) {
  walkLoop(state, BicubicSampler{}, true);
}
BENCHMARK(BM_WalkBicubicBaseline)->Arg(2)->Arg(10);

void BM_WalkBicubicReference(benchmark::State &state) {
  walkLoop(state,
           [](double x, double y, const Lattice &l) { return sampleBicubicReference(x, y, l); });
}
BENCHMARK(BM_WalkBicubicReference)->Arg(2)->Arg(10);

void BM_WalkBilinear(benchmark::State &state) {
  walkLoop(state, BilinearSampler{});
}
BENCHMARK(BM_WalkBilinear)->Arg(2)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
