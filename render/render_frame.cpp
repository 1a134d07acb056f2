/*
 * Renders one frame: checks the host's records, reads the parameters into plain values, derives
 * the settings and runs the chosen edge routine over the pixels. The output raster carries state
 * between the stages: it receives a copy of the input, the border pass then works on it, and the
 * pixel routine finds that result beside the input. A single context block hands the settings,
 * lattice and walk tables to the routine, so it must be complete before the iteration starts. An
 * error from the copy, the border pass or the iteration is returned as it came.
 */
#include "render/render_frame.h"

#include <cstdint>

#include "host/services.h"
#include "host/types.h"
#include "params/param_index.h"
#include "render/border_call.h"
#include "render/context_block.h"
#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/pixel_routines.h"
#include "render/render_settings.h"

namespace fraywick {

namespace {

constexpr int slot(ParamIndex index) {
  return paramSlot(index);
}

constexpr int kInput = slot(ParamIndex::Input);
constexpr int kEdgeType = slot(ParamIndex::EdgeType);
constexpr int kEdgeColor = slot(ParamIndex::EdgeColor);
constexpr int kBorder = slot(ParamIndex::Border);
constexpr int kEdgeSharpness = slot(ParamIndex::EdgeSharpness);
constexpr int kFractalInfluence = slot(ParamIndex::FractalInfluence);
constexpr int kScale = slot(ParamIndex::Scale);
constexpr int kStretch = slot(ParamIndex::StretchWidthOrHeight);
constexpr int kOffset = slot(ParamIndex::OffsetTurbulence);
constexpr int kComplexity = slot(ParamIndex::Complexity);
constexpr int kEvolution = slot(ParamIndex::Evolution);
constexpr int kCycleEvolution = slot(ParamIndex::CycleEvolution);
constexpr int kCycleRevolutions = slot(ParamIndex::CycleRevolutions);
constexpr int kRandomSeed = slot(ParamIndex::RandomSeed);

// Every index the render reads; the group's start and end are not read.
constexpr int kReadIndices[] = {
    kInput,   kEdgeType, kEdgeColor,  kBorder,    kEdgeSharpness,  kFractalInfluence, kScale,
    kStretch, kOffset,   kComplexity, kEvolution, kCycleEvolution, kCycleRevolutions, kRandomSeed};

bool recordsPresent(const fx::HostRequest *request, fx::ParamDef *const *params,
                    const fx::Raster *output) {
  if (request == nullptr || params == nullptr || output == nullptr) return false;
  if (request->utils == nullptr) return false;
  // Checks just the listed slots, so a parameter newly read in readValues must also join
  // kReadIndices, or a null record would be dereferenced there.
  for (const int i : kReadIndices) {
    if (params[i] == nullptr) return false;
  }
  return true;
}

RenderValues readValues(const fx::HostRequest &request, fx::ParamDef *const *params) {
  RenderValues v;
  const fx::Raster &input = params[kInput]->u.layer.raster;
  v.width = input.width;
  v.height = input.height;
  v.edgeType = params[kEdgeType]->u.popup.value;
  v.edgeColor = params[kEdgeColor]->u.color.value;
  v.border = params[kBorder]->u.slider.value;
  v.edgeSharpness = params[kEdgeSharpness]->u.slider.value;
  v.fractalInfluence = params[kFractalInfluence]->u.slider.value;
  v.scale = params[kScale]->u.slider.value;
  v.stretch = params[kStretch]->u.slider.value;
  v.offsetX = params[kOffset]->u.point.valueX;
  v.offsetY = params[kOffset]->u.point.valueY;
  v.complexity = params[kComplexity]->u.slider.value;
  v.evolution = params[kEvolution]->u.angle.value;
  v.cycleEvolution = params[kCycleEvolution]->u.checkbox.value;
  v.cycleRevolutions = params[kCycleRevolutions]->u.slider.value;
  v.randomSeed = params[kRandomSeed]->u.slider.value;
  // The horizontal scale goes over as an undivided fraction, so a zero denominator causes no
  // division here.
  v.resolutionNum = request.resolutionScaleX.num;
  v.resolutionDen = request.resolutionScaleX.den;
  return v;
}

void fillContext(const EdgeSettings &s, EdgeContext &ctx) {
  ctx.gain = s.gain;
  ctx.bias = s.bias;
  ctx.invHeight = s.invHeight;
  ctx.freqX = s.freqX;
  ctx.freqY = s.freqY;
  ctx.octaves = s.octaves;
  ctx.phaseX = s.phaseX;
  ctx.phaseY = s.phaseY;
  ctx.influence = s.influence;
  ctx.edgeColor = s.edgeColor;
  // Derived from the same gain stored above; the two must change together, because the Rusty
  // types' cap relies on a positive, finite scale. A gain of 0 gives false and leaves them the
  // pick by mask.
  ctx.rustByCap = rustyCapFits(s.gain);
}

// The height's low 16 bits, sign-extended.
std::int32_t iterationProgressEnd(std::int32_t height) {
  // A height of 1080 stays 1080, while 40000 becomes 40000 - 65536 = -25536.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(height & 0xFFFF));
}

}  // namespace

fx::Err renderFrame(fx::HostRequest *request, fx::HostReply *reply, fx::ParamDef **params,
                    fx::Raster *output) {
  // Nothing is dereferenced, and no host service called, unless every record
  // the render reads is there.
  if (!recordsPresent(request, params, output)) return fx::kErrMissingRecord;
  const RenderValues values = readValues(*request, params);
  const fx::HostUtils &utils = *request->utils;
  const fx::Raster *input = &params[kInput]->u.layer.raster;

  // Comes before the border pass, which works on the output; with no radius and no routine, this
  // copy is the finished frame.
  fx::Err err = utils.copyRaster(request->effectRef, input, output, nullptr, nullptr);
  if (err != fx::kErrNone) return err;

  // The one block of the render, lattice and walk tables inline; freed on
  // every return below. Without it nothing can be rendered: out of memory,
  // before any border pass. The tables cover the pixels the host iterates.
  const EdgeSettings settings = computeEdgeSettings(values);
  // Without a routine no pixel walks the octaves, so the block is requested for 0 of them.
  const ContextBlock ctx = allocateContext(settings.walkForm, output->width, output->height,
                                           settings.routine != nullptr ? settings.octaves : 0);
  if (!ctx) return fx::kErrOutOfMemory;

  fillContext(settings, *ctx);
  buildLattice(settings.keyAngle, kQuarterTurn, settings.cycle, settings.fraction, ctx->lattice);
  // Takes nothing but the context, so whatever it reads there must already be filled in by the
  // calls above.
  buildWalkTables(*ctx);

  // A radius of zero, below zero or NaN skips the pass, and the routine then sees the input's own
  // alpha in the output.
  if (settings.radius > 0.0) {
    // Bytes 4-7 carry nothing; they go out as zero.
    fx::BorderProgress progress{};
    progress.start = 0;
    progress.end = settings.borderProgressEnd;
    err = runBorderPass(request, reply, settings.radius, &progress, settings.borderMode, output);
    if (err != fx::kErrNone) return err;
  }

  ctx->effectRef = request->effectRef;
  ctx->request = request;
  if (settings.routine == nullptr) return fx::kErrNone;
  // The context goes along as the routine's refcon, and the block is freed only after this call
  // has returned.
  return utils.iteratePixels(request, 0, iterationProgressEnd(output->height), input, nullptr,
                             ctx.get(), settings.routine, output);
}

}  // namespace fraywick
