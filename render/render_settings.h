// Turning one frame's parameter values into the edge-noise settings. Pure:
// values and layer size in, settings out, so it can be checked without a host.
#pragma once

#include <cstdint>

#include "host/services.h"
#include "host/types.h"
#include "render/walk_tables.h"

namespace fraywick {

// The parameter values as the host delivered them (raw integers; 16.16 fixed
// point where the control is a fixed slider, an angle or a point).
struct RenderValues {
  std::int32_t width = 0;   // input layer
  std::int32_t height = 0;  // input layer
  std::int32_t edgeType = 0;
  fx::Pixel8 edgeColor{};
  std::int32_t border = 0;
  std::int32_t edgeSharpness = 0;
  std::int32_t fractalInfluence = 0;
  std::int32_t scale = 0;
  std::int32_t stretch = 0;
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  std::int32_t complexity = 0;
  std::int32_t evolution = 0;       // 16.16 degrees
  std::int32_t cycleEvolution = 0;  // checkbox: on when its lowest byte is non-zero
  std::int32_t cycleRevolutions = 0;
  std::int32_t randomSeed = 0;
  std::int32_t resolutionNum = 1;  // horizontal resolution scale
  std::uint32_t resolutionDen = 1;
};

// Border-pass modes, character codes.
inline constexpr std::int32_t kBorderModeOpaque = 111;  // 'o'
inline constexpr std::int32_t kBorderModeAlpha = 97;    // 'a'

// 32400 degrees (90 revolutions) in 16.16 degrees: the cycle when none is set.
inline constexpr std::int32_t kDefaultCycle = 2123366400;
inline constexpr std::int32_t kRevolution = 23592960;  // 360 degrees

struct EdgeSettings {
  // The EdgeContext fields a routine reads, final values.
  double gain = 0.0;
  double bias = 0.0;
  double invHeight = 0.0;
  double freqX = 0.0;
  double freqY = 0.0;
  std::int32_t octaves = 0;
  double phaseX = 0.0;
  double phaseY = 0.0;
  double influence = 0.0;
  fx::Pixel8 edgeColor{};
  // Border pass: runs only when radius > 0.
  double radius = 0.0;
  std::int32_t borderMode = kBorderModeAlpha;
  std::int32_t borderProgressEnd = 0;  // width * height * 3, wrapping
  // Lattice build.
  std::int32_t keyAngle = 0;
  double fraction = 0.0;
  std::int32_t cycle = kDefaultCycle;
  // Null for an Edge Type outside 1..8: no routine runs.
  fx::PixelRoutine routine = nullptr;
  // The walk the routine runs, for the render's walk tables.
  WalkForm walkForm = WalkForm::Bicubic;
};

EdgeSettings computeEdgeSettings(const RenderValues &values);

}  // namespace fraywick
