// What the routine and frame benchmarks share: the frame sizes, the default
// parameter values as the module registers them, and a scene: the sample
// layer, its copy after the host's border pass, and the render context the
// module would build for it, with the band pixels that run the noise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/records.h"
#include "host/types.h"
#include "params/param_index.h"
#include "refhost/border_pass.h"
#include "refhost/copy_raster.h"
#include "refhost/image.h"
#include "refhost/module.h"
#include "refhost/param_model.h"
#include "refhost/sample_layer.h"
#include "refhost/session.h"
#include "render/context_block.h"
#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/pixel_routines.h"
#include "render/render_settings.h"

namespace fwbench {

[[noreturn]] inline void failBench(const std::string &what) {
  std::fprintf(stderr, "benchmark setup failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// FRAYWICK_BENCH_SMOKE set (and not "0"): tiny frames, so a run over every
// benchmark only shows that each still works.
inline bool smokeMode() {
  const char *v = std::getenv("FRAYWICK_BENCH_SMOKE");
  return v != nullptr && v[0] != '\0' && std::string(v) != "0";
}

struct FrameSize {
  std::int32_t width;
  std::int32_t height;
  std::string label;
};

inline FrameSize hdSize() {
  return smokeMode() ? FrameSize{64, 36, "64x36"} : FrameSize{1920, 1080, "1920x1080"};
}
inline FrameSize uhdSize() {
  return smokeMode() ? FrameSize{128, 72, "128x72"} : FrameSize{3840, 2160, "3840x2160"};
}

inline constexpr std::int32_t kEdgeTypes = 8;

// Edge Type 1..8 as benchmark names.
inline const char *typeName(std::int32_t edgeType) {
  static constexpr const char *kNames[kEdgeTypes] = {"Roughen",   "RoughenColor",  "Cut",
                                                     "Spiky",     "Rusty",         "RustyColor",
                                                     "Photocopy", "PhotocopyColor"};
  return edgeType >= 1 && edgeType <= kEdgeTypes ? kNames[edgeType - 1] : "none";
}

// The built module, loaded once.
inline const refhost::Module &benchModule() {
  static const std::unique_ptr<refhost::Module> module = [] {
    std::string error;
    std::unique_ptr<refhost::Module> m = refhost::Module::load(FRAYWICK_MODULE_PATH, error);
    if (!m) failBench(std::string("cannot load ") + FRAYWICK_MODULE_PATH + ": " + error);
    return m;
  }();
  return *module;
}

// The raw values a render reads, from the host's parameter array.
inline fraywick::RenderValues valuesFromParams(fx::ParamDef *const *params, std::int32_t width,
                                               std::int32_t height) {
  using fraywick::ParamIndex;
  const auto at = [params](ParamIndex i) { return params[fraywick::paramSlot(i)]; };
  fraywick::RenderValues v;
  v.width = width;
  v.height = height;
  v.edgeType = at(ParamIndex::EdgeType)->u.popup.value;
  v.edgeColor = at(ParamIndex::EdgeColor)->u.color.value;
  v.border = at(ParamIndex::Border)->u.slider.value;
  v.edgeSharpness = at(ParamIndex::EdgeSharpness)->u.slider.value;
  v.fractalInfluence = at(ParamIndex::FractalInfluence)->u.slider.value;
  v.scale = at(ParamIndex::Scale)->u.slider.value;
  v.stretch = at(ParamIndex::StretchWidthOrHeight)->u.slider.value;
  v.offsetX = at(ParamIndex::OffsetTurbulence)->u.point.valueX;
  v.offsetY = at(ParamIndex::OffsetTurbulence)->u.point.valueY;
  v.complexity = at(ParamIndex::Complexity)->u.slider.value;
  v.evolution = at(ParamIndex::Evolution)->u.angle.value;
  v.cycleEvolution = at(ParamIndex::CycleEvolution)->u.checkbox.value;
  v.cycleRevolutions = at(ParamIndex::CycleRevolutions)->u.slider.value;
  v.randomSeed = at(ParamIndex::RandomSeed)->u.slider.value;
  return v;
}

// The defaults the module registers, read once through a session.
inline const fraywick::RenderValues &defaultValues() {
  static const fraywick::RenderValues values = [] {
    refhost::SessionOptions options;
    options.logCalls = false;
    refhost::Session session(benchModule(), options);
    const refhost::Result r = session.prepare();
    if (!r.ok()) failBench("session prepare: code " + std::to_string(r.code) + " " + r.message);
    return valuesFromParams(session.params().array(), 0, 0);
  }();
  return values;
}

// Complexity 0 keeps the default.
inline fraywick::RenderValues valuesFor(std::int32_t edgeType, std::int32_t complexity,
                                        const FrameSize &size) {
  fraywick::RenderValues v = defaultValues();
  v.width = size.width;
  v.height = size.height;
  v.edgeType = edgeType;
  if (complexity > 0) v.complexity = complexity;
  return v;
}

// The sample layer at one size, made once and shared.
inline std::shared_ptr<const refhost::Image> sampleLayer(std::int32_t width, std::int32_t height) {
  static std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<const refhost::Image>>
      layers;
  auto &slot = layers[{width, height}];
  if (!slot) slot = std::make_shared<const refhost::Image>(refhost::makeSampleLayer(width, height));
  return slot;
}

struct Scene {
  std::int32_t edgeType = 0;
  std::shared_ptr<const refhost::Image> input;
  // The copy after the border pass: what the routines start from. Shared by
  // every scene with the same size, radius and mode.
  std::shared_ptr<const refhost::Image> bordered;
  fraywick::EdgeSettings settings;
  fraywick::ContextBlock ctx;
};

// The context the render pass fills, with the lattice and the walk tables of
// a width x height frame built.
inline fraywick::ContextBlock makeContext(const fraywick::EdgeSettings &s, std::int32_t width,
                                          std::int32_t height) {
  fraywick::ContextBlock ctx = fraywick::allocateContext(s.walkForm, width, height, s.octaves);
  if (!ctx) failBench("context allocation");
  ctx->gain = s.gain;
  ctx->bias = s.bias;
  ctx->invHeight = s.invHeight;
  ctx->freqX = s.freqX;
  ctx->freqY = s.freqY;
  ctx->octaves = s.octaves;
  ctx->phaseX = s.phaseX;
  ctx->phaseY = s.phaseY;
  ctx->influence = s.influence;
  ctx->rustByCap = fraywick::rustyCapFits(s.gain);
  ctx->edgeColor = s.edgeColor;
  fraywick::buildLattice(s.keyAngle, fraywick::kQuarterTurn, s.cycle, s.fraction, ctx->lattice);
  fraywick::buildWalkTables(*ctx);
  return ctx;
}

// threads as the host's iterator takes them (0 = all cores).
inline fx::Err borderPassOver(refhost::Image &image, const fraywick::EdgeSettings &s, int threads) {
  if (!(s.radius > 0.0)) return fx::kErrNone;
  fx::Raster r = image.raster();
  fx::BorderProgress progress{};
  progress.end = s.borderProgressEnd;
  return refhost::runBorderPassImpl(r, s.radius, s.borderMode, &progress, threads);
}

inline std::shared_ptr<const refhost::Image> borderedLayer(const fraywick::RenderValues &values,
                                                           const fraywick::EdgeSettings &s) {
  using Key = std::tuple<std::int32_t, std::int32_t, double, std::int32_t>;
  static std::map<Key, std::shared_ptr<const refhost::Image>> layers;
  const double radius = s.radius > 0.0 ? s.radius : 0.0;
  auto &slot = layers[Key{values.width, values.height, radius, s.borderMode}];
  if (!slot) {
    auto image = std::make_shared<refhost::Image>(values.width, values.height);
    fx::Raster dst = image->raster();
    if (refhost::copyRasterPixels(sampleLayer(values.width, values.height)->raster(), dst) !=
        fx::kErrNone) {
      failBench("copy of the sample layer");
    }
    if (borderPassOver(*image, s, 0) != fx::kErrNone) failBench("border pass");
    slot = image;
  }
  return slot;
}

inline std::unique_ptr<Scene> makeScene(const fraywick::RenderValues &values) {
  auto scene = std::make_unique<Scene>();
  scene->edgeType = values.edgeType;
  scene->settings = fraywick::computeEdgeSettings(values);
  if (scene->settings.routine == nullptr) failBench("no routine for the edge type");
  scene->input = sampleLayer(values.width, values.height);
  scene->bordered = borderedLayer(values, scene->settings);
  scene->ctx = makeContext(scene->settings, values.width, values.height);
  return scene;
}

// Whether the routine of this type runs the noise for a pixel whose input
// is `in` and whose output holds `out` on entry (its exits not taken).
inline bool walks(std::int32_t edgeType, const fx::Pixel8 &in, const fx::Pixel8 &out) {
  switch (edgeType) {
    case 1:
    case 2:
    case 4:
      return out.alpha != 0 && out.alpha != 255;
    case 3:
    case 5:
    case 6:
      return out.alpha != 0 && out.alpha != 255 && in.alpha != 0;
    case 7:
    case 8:
      return in.alpha != 0 && out.alpha != 0;
    default:
      return false;
  }
}

struct BandPixel {
  std::int32_t x;
  std::int32_t y;
  fx::Pixel8 in;
  fx::Pixel8 out;  // on entry to the routine
};

inline std::vector<BandPixel> bandPixels(const Scene &scene) {
  std::vector<BandPixel> band;
  for (std::int32_t y = 0; y < scene.input->height(); ++y) {
    for (std::int32_t x = 0; x < scene.input->width(); ++x) {
      const fx::Pixel8 &in = scene.input->at(x, y);
      const fx::Pixel8 &out = scene.bordered->at(x, y);
      if (walks(scene.edgeType, in, out)) band.push_back(BandPixel{x, y, in, out});
    }
  }
  return band;
}

inline std::vector<BandPixel> exitPixels(const Scene &scene) {
  std::vector<BandPixel> exits;
  for (std::int32_t y = 0; y < scene.input->height(); ++y) {
    for (std::int32_t x = 0; x < scene.input->width(); ++x) {
      const fx::Pixel8 &in = scene.input->at(x, y);
      const fx::Pixel8 &out = scene.bordered->at(x, y);
      if (!walks(scene.edgeType, in, out)) exits.push_back(BandPixel{x, y, in, out});
    }
  }
  return exits;
}

inline std::uint32_t packPixel(const fx::Pixel8 &p) {
  return static_cast<std::uint32_t>(p.alpha) << 24 | static_cast<std::uint32_t>(p.red) << 16 |
         static_cast<std::uint32_t>(p.green) << 8 | static_cast<std::uint32_t>(p.blue);
}

}  // namespace fwbench
