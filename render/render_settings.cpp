#include "render/render_settings.h"

#include "render/border_call.h"
#include "render/lattice.h"
#include "render/numeric.h"
#include "render/pixel_routines.h"

namespace fraywick {

namespace {

double decodeFixed(std::int32_t v) {
  return static_cast<double>(v) * (1.0 / 65536.0);
}

// The interface asks for 32-bit wrapping sums and products; unsigned
// arithmetic gives exactly those values without signed overflow.
std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t wrapMul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int32_t wrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

fx::PixelRoutine routineFor(std::int32_t edgeType) {
  switch (edgeType) {
    case 1:
      return pixelRoughen;
    case 2:
      return pixelRoughenColor;
    case 3:
      return pixelCut;
    case 4:
      return pixelSpiky;
    case 5:
      return pixelRusty;
    case 6:
      return pixelRustyColor;
    case 7:
      return pixelPhotocopy;
    case 8:
      return pixelPhotocopyColor;
    default:
      return nullptr;
  }
}

bool isPhotocopy(std::int32_t edgeType) {
  return edgeType == 7 || edgeType == 8;
}

}  // namespace

EdgeSettings computeEdgeSettings(const RenderValues &values) {
  EdgeSettings out;
  const std::int32_t type = values.edgeType;
  const double border = decodeFixed(values.border);
  const double sharpness = decodeFixed(values.edgeSharpness);
  const double scale = decodeFixed(values.scale);
  const double stretch = decodeFixed(values.stretch);
  const double dx = decodeFixed(values.offsetX);
  const double dy = decodeFixed(values.offsetY);

  out.edgeColor = values.edgeColor;

  double r = border;
  if (isPhotocopy(type)) r = r + 1.0;
  out.radius = r * scaleRatio(values.resolutionNum, values.resolutionDen);

  const double s = sharpness * (scale * 0.01);
  out.gain = type == 3 ? s * 6.0 + 3.0 : s * 10.0 + 1.0;
  out.bias = 0.5 - 0.5 / out.gain;
  out.influence = decodeFixed(values.fractalInfluence);

  // A height of 0 gives an infinite h and a Scale of 0 infinite frequencies;
  // both stay IEEE values, and every later conversion to an integer saturates
  // (NaN -> 0), so such a frame renders the same everywhere.
  const double h = 1.0 / static_cast<double>(values.height);
  out.invHeight = h;
  out.freqX = h;
  out.freqY = h;
  const double ox = dx * (h * 10.0) + 7913.17;
  const double oy = dy * (h * 10.0) + 9711.73;
  if (stretch > 0.0) out.freqX = h / (stretch + 1.0);
  if (stretch < 0.0) out.freqY = h / (1.0 - stretch);
  out.freqX = out.freqX * 4000.0 / scale;
  out.freqY = out.freqY * 4000.0 / scale;
  out.phaseX = static_cast<double>(values.width) * 0.5 * out.freqX + ox;
  out.phaseY = static_cast<double>(values.height) * 0.5 * out.freqY + oy;

  // Whole quarter turns below about -32760 degrees times 5898240 leave the
  // int32 range; the truncation then saturates at INT32_MIN, and the wrapping
  // difference keeps the fraction in [0, 1).
  const std::int32_t e = values.evolution;
  const std::int32_t n = floorToInt(static_cast<double>(e) / 5898240.0);
  const std::int32_t a = truncToInt32(static_cast<double>(n) * 5898240.0);
  out.fraction = static_cast<double>(wrapSub(e, a)) / 5898240.0;

  // From 92 revolutions the product wraps to zero or below; buildLattice
  // needs a positive cycle, so the default stays then.
  if ((values.cycleEvolution & 0xFF) != 0 && values.cycleRevolutions >= 1) {
    const std::int32_t cycle = wrapMul(values.cycleRevolutions, kRevolution);
    if (cycle > 0) out.cycle = cycle;
  }
  out.keyAngle = wrapAdd(values.randomSeed, a);

  out.borderMode = (type == 1 || type == 2 || type == 4) ? kBorderModeOpaque : kBorderModeAlpha;
  out.borderProgressEnd = wrapMul(wrapMul(values.width, values.height), 3);

  out.octaves = values.complexity;
  // Wrapping, like every integer sum here: a Complexity of INT32_MAX turns
  // into no octave at all instead of overflowing.
  if (type == 5 || type == 6) {
    out.octaves = wrapAdd(out.octaves, 1);
    out.walkForm = WalkForm::Bilinear;
  }
  if (isPhotocopy(type)) out.gain = sharpness * 0.25 + 1.0;
  out.routine = routineFor(type);
  return out;
}

}  // namespace fraywick
