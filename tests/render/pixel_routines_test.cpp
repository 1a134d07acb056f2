// The eight pixel routines: exits, copies, truncations, clamps and the
// constants they scale by, checked against hand-computed values and against a
// straightforward form written out in this file.
#include "render/pixel_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/render_settings.h"
#include "render/sampling.h"

namespace {

using fraywick::EdgeContext;
using fx::Pixel8;

struct Routine {
  std::int32_t type;
  const char *name;
  fx::PixelRoutine fn;
};

constexpr Routine kRoutines[] = {
    {1, "Roughen", fraywick::pixelRoughen},
    {2, "Roughen Color", fraywick::pixelRoughenColor},
    {3, "Cut", fraywick::pixelCut},
    {4, "Spiky", fraywick::pixelSpiky},
    {5, "Rusty", fraywick::pixelRusty},
    {6, "Rusty Color", fraywick::pixelRustyColor},
    {7, "Photocopy", fraywick::pixelPhotocopy},
    {8, "Photocopy Color", fraywick::pixelPhotocopyColor},
};

fx::PixelRoutine routineOf(std::int32_t type) {
  return kRoutines[type - 1].fn;
}

bool samePixel(const Pixel8 &a, const Pixel8 &b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

std::string show(const Pixel8 &p) {
  return testing::PrintToString(std::vector<int>{p.alpha, p.red, p.green, p.blue});
}

enum class LatticeKind { Zero, Real, NaN };

struct ContextSetup {
  LatticeKind lattice = LatticeKind::Real;
  std::int32_t octaves = 2;
  double gain = 11.0;
  double bias = 0.5 - 0.5 / 11.0;
  double influence = 1.0;
  double freq = 0.625;  // 4000 / (64 * 100)
  double phaseX = 7943.17;
  double phaseY = 9731.73;
  Pixel8 edgeColor{7, 90, 250, 3};
};

std::unique_ptr<EdgeContext> makeContext(const ContextSetup &setup) {
  auto ctx = std::make_unique<EdgeContext>();
  ctx->gain = setup.gain;
  ctx->bias = setup.bias;
  ctx->invHeight = 1.0 / 64.0;
  ctx->freqX = setup.freq;
  ctx->freqY = setup.freq;
  ctx->octaves = setup.octaves;
  ctx->phaseX = setup.phaseX;
  ctx->phaseY = setup.phaseY;
  ctx->influence = setup.influence;
  ctx->edgeColor = setup.edgeColor;
  switch (setup.lattice) {
    case LatticeKind::Zero:
      break;
    case LatticeKind::Real:
      fraywick::buildLattice(12345, fraywick::kQuarterTurn, fraywick::kDefaultCycle, 0.3,
                             ctx->lattice);
      break;
    case LatticeKind::NaN:
      for (double &e : ctx->lattice.v) e = std::numeric_limits<double>::quiet_NaN();
      break;
  }
  return ctx;
}

Pixel8 run(fx::PixelRoutine fn, const EdgeContext &ctx, Pixel8 in, Pixel8 out, std::int32_t x = 3,
           std::int32_t y = 5) {
  EXPECT_EQ(fn(const_cast<EdgeContext *>(&ctx), x, y, &in, &out), 0);
  return out;
}

// ---------------------------------------------------------------------------
// The straightforward form, written out from the description of each type
// without the module's helpers (only the samplers are shared).
namespace straight {

constexpr double k = 0.003921568;

std::uint8_t clampAlpha(double v) {
  if (v > 255.0) return 255;
  if (v < 0.0) return 0;
  return static_cast<std::uint8_t>(std::trunc(v));
}

std::uint8_t truncColour(double v) {
  return static_cast<std::uint8_t>(std::trunc(v));
}

enum class Fold { MidBand, Spike, Sum };

double walk(const EdgeContext &c, std::int32_t x, std::int32_t y, double v, Fold fold,
            bool bilinear, double amp, double oneMinusA) {
  double px = c.phaseX - static_cast<double>(x) * c.freqX;
  double py = c.phaseY - static_cast<double>(y) * c.freqY;
  for (std::int32_t i = 0; i < c.octaves; ++i) {
    px *= -1.77;
    py *= -1.77;
    const double sample = bilinear ? fraywick::sampleBilinear(px, py, c.lattice)
                                   : fraywick::sampleBicubic(px, py, c.lattice);
    const double s = sample * amp;
    amp *= 0.77;
    if (fold == Fold::MidBand) {
      const double m = std::fabs(v);
      const double f = (1.0 - m) * m;
      v = v + s * f;
    } else if (fold == Fold::Spike) {
      v = v + (0.3 - std::fabs(s)) * oneMinusA;
    } else {
      v = v + s;
    }
  }
  return v;
}

Pixel8 roughenFamily(std::int32_t type, const EdgeContext &c, std::int32_t x, std::int32_t y,
                     Pixel8 in, Pixel8 out) {
  if (out.alpha == 0) return out;
  if (out.alpha == 255) return in;
  const double Ao = out.alpha;
  const double Ai = in.alpha;
  const double a = Ao * k;
  const double w = (Ai * a) * k;
  const double v = walk(c, x, y, a, type == 4 ? Fold::Spike : Fold::MidBand, false, 1.0, 1.0 - a);
  const double C = ((((v - a) * c.influence) + a) - c.bias) * c.gain;
  const double V = C * Ao;
  out.alpha = clampAlpha(V);
  if (in.alpha != 0) {
    out.red = truncColour(in.red * w + out.red * (1.0 - w));
    out.green = truncColour(in.green * w + out.green * (1.0 - w));
    out.blue = truncColour(in.blue * w + out.blue * (1.0 - w));
  }
  if (type == 2) {
    double t = (V - 255.0) * k;
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    out.red = truncColour(c.edgeColor.red * (1.0 - t) + out.red * t);
    out.green = truncColour(c.edgeColor.green * (1.0 - t) + out.green * t);
    out.blue = truncColour(c.edgeColor.blue * (1.0 - t) + out.blue * t);
  }
  return out;
}

Pixel8 cut(const EdgeContext &c, std::int32_t x, std::int32_t y, Pixel8 in, Pixel8 out) {
  if (out.alpha == 0) return out;
  if (in.alpha == 0) return in;
  if (out.alpha == 255) return out;
  const double a = out.alpha * k;
  const double v = walk(c, x, y, a, Fold::MidBand, false, 1.0, 0.0);
  const double C = ((((v - a) * c.influence) + a) - c.bias) * c.gain;
  Pixel8 r = in;
  r.alpha = clampAlpha(C * in.alpha);
  return r;
}

Pixel8 rusty(bool colour, const EdgeContext &c, std::int32_t x, std::int32_t y, Pixel8 in,
             Pixel8 out) {
  if (out.alpha == 0) return out;
  if (out.alpha == 255) return in;
  if (in.alpha == 0) return in;
  const double a = out.alpha * k;
  const double n =
      fraywick::sampleBicubic(c.phaseX - x * c.freqX, c.phaseY - y * c.freqY, c.lattice);
  const double v = walk(c, x, y, n * (n * 0.5), Fold::Sum, true, 0.3, 0.0);
  Pixel8 r = in;
  const double threshold = 1.1 - c.influence;
  const double d = v - threshold;
  if (d <= 0.0) return r;
  const double e = d * (((1.0 - a) * c.gain) * 2.0);
  if (e >= 1.0) {
    r.alpha = 0;
    return r;
  }
  const std::uint8_t b = clampAlpha((1.0 - e) * in.alpha);
  r.alpha = b;
  if (!colour || b == 0 || b == 255) return r;
  const double t = (255 - b) * 0.007874015748;
  if (t < 1.0) {
    r.red = truncColour(c.edgeColor.red * t + r.red * (1.0 - t));
    r.green = truncColour(c.edgeColor.green * t + r.green * (1.0 - t));
    r.blue = truncColour(c.edgeColor.blue * t + r.blue * (1.0 - t));
  } else {
    r.red = c.edgeColor.red;
    r.green = c.edgeColor.green;
    r.blue = c.edgeColor.blue;
  }
  return r;
}

Pixel8 photocopy(bool colour, const EdgeContext &c, std::int32_t x, std::int32_t y, Pixel8 in,
                 Pixel8 out) {
  if (in.alpha == 0) return in;
  if (out.alpha == 0) return out;
  const int bracket = in.alpha - 2 * out.alpha + 265;
  const double p = bracket * k;
  const double start = p <= 0.0 ? 0.0 : (p >= 1.0 ? 1.0 : p);
  const double v = walk(c, x, y, start, Fold::MidBand, false, 1.0, 0.0);
  const double m = (((v - p) * c.influence) + p) * c.gain;
  if (!colour) {
    Pixel8 r = in;
    const std::uint8_t b = clampAlpha(m * in.alpha);
    r.alpha = b < in.alpha ? b : in.alpha;
    return r;
  }
  if (m <= 0.0) {
    Pixel8 r = c.edgeColor;
    r.alpha = in.alpha;
    return r;
  }
  if (m >= 1.0) return in;
  Pixel8 r = in;
  r.red = truncColour(c.edgeColor.red * (1.0 - m) + in.red * m);
  r.green = truncColour(c.edgeColor.green * (1.0 - m) + in.green * m);
  r.blue = truncColour(c.edgeColor.blue * (1.0 - m) + in.blue * m);
  return r;
}

Pixel8 render(std::int32_t type, const EdgeContext &c, std::int32_t x, std::int32_t y, Pixel8 in,
              Pixel8 out) {
  switch (type) {
    case 3:
      return cut(c, x, y, in, out);
    case 5:
    case 6:
      return rusty(type == 6, c, x, y, in, out);
    case 7:
    case 8:
      return photocopy(type == 8, c, x, y, in, out);
    default:
      return roughenFamily(type, c, x, y, in, out);
  }
}

}  // namespace straight

// ---------------------------------------------------------------------------

enum class Outcome { Untouched, Copy, Runs };

TEST(PixelRoutinesExact, ExitsInTheirOrder) {
  constexpr Outcome U = Outcome::Untouched;
  constexpr Outcome C = Outcome::Copy;
  constexpr Outcome R = Outcome::Runs;
  struct Alphas {
    std::uint8_t ao;
    std::uint8_t ai;
  };
  const Alphas alphas[] = {{0, 0}, {0, 100}, {255, 0}, {255, 100}, {100, 0}, {255, 255}};
  // Rows: edge types 1..8; columns: the alpha pairs above.
  const Outcome expected[8][6] = {
      {U, U, C, C, R, C},  // Roughen
      {U, U, C, C, R, C},  // Roughen Color
      {U, U, C, U, C, U},  // Cut: Ai = 0 is tested before Ao = 255
      {U, U, C, C, R, C},  // Spiky
      {U, U, C, C, C, C},  // Rusty
      {U, U, C, C, C, C},  // Rusty Color
      {C, U, C, R, C, R},  // Photocopy: Ai = 0 first, no exit for 255
      {C, U, C, R, C, R},  // Photocopy Color
  };
  const auto ctx = makeContext({});
  for (const Routine &r : kRoutines) {
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(testing::Message()
                   << r.name << " Ao " << int{alphas[i].ao} << " Ai " << int{alphas[i].ai});
      const Pixel8 in{alphas[i].ai, 10, 20, 30};
      const Pixel8 out{alphas[i].ao, 200, 150, 100};
      const Pixel8 got = run(r.fn, *ctx, in, out);
      switch (expected[r.type - 1][i]) {
        case Outcome::Untouched:
          EXPECT_TRUE(samePixel(got, out)) << show(got);
          break;
        case Outcome::Copy:
          EXPECT_TRUE(samePixel(got, in)) << show(got);
          break;
        case Outcome::Runs:
          EXPECT_TRUE(samePixel(got, straight::render(r.type, *ctx, 3, 5, in, out))) << show(got);
          break;
      }
    }
  }
}

// A lattice of NaN poisons every pixel that samples it, so a pixel settled by
// an exit must come out exactly as the exit says, and a pixel that walks shows
// the defined result of NaN reaching the byte conversions.
TEST(PixelRoutinesExact, NaNReachingTheByteConversions) {
  const auto ctx = makeContext({.lattice = LatticeKind::NaN});
  const Pixel8 in{200, 10, 20, 30};
  const Pixel8 out{100, 40, 50, 60};
  const Pixel8 expected[8] = {
      {0, 30, 40, 50},  // Roughen: alpha 0; the input blend has a finite weight
      {0, 0, 0, 0},     // Roughen Color: the NaN tint truncates to 0
      {0, 10, 20, 30},  // Cut
      {0, 30, 40, 50},  // Spiky
      {0, 10, 20, 30},  // Rusty
      {0, 10, 20, 30},  // Rusty Color: new alpha 0 keeps the input colour
      {0, 10, 20, 30},  // Photocopy: even a start of 1.0 meets NaN * 0
      {200, 0, 0, 0},   // Photocopy Color: the NaN blend truncates to 0
  };
  for (const Routine &r : kRoutines) {
    SCOPED_TRACE(r.name);
    const Pixel8 got = run(r.fn, *ctx, in, out);
    EXPECT_TRUE(samePixel(got, expected[r.type - 1])) << show(got);
  }
  // Opaque pixels: every type but Cut and Photocopy exits without sampling.
  const Pixel8 opaque{255, 1, 2, 3};
  for (const Routine &r : kRoutines) {
    SCOPED_TRACE(r.name);
    const Pixel8 got = run(r.fn, *ctx, opaque, Pixel8{255, 9, 9, 9});
    if (r.type == 3) {
      EXPECT_TRUE(samePixel(got, Pixel8{255, 9, 9, 9})) << show(got);
    } else if (r.type == 7) {
      EXPECT_TRUE(samePixel(got, Pixel8{0, 1, 2, 3})) << show(got);
    } else if (r.type == 8) {
      EXPECT_TRUE(samePixel(got, Pixel8{255, 0, 0, 0})) << show(got);
    } else {
      EXPECT_TRUE(samePixel(got, opaque)) << show(got);
    }
  }
}

// Edge Sharpness -1 at Scale 10 gives gain 0 and an infinite bias: a value a
// host can send that turns the sharpness curve into NaN.
TEST(PixelRoutinesExact, NaNFromHostValuesIsDefined) {
  fraywick::RenderValues v;
  v.width = 96;
  v.height = 64;
  v.edgeSharpness = -65536;
  v.scale = 10 * 65536;
  v.fractalInfluence = 65536;
  v.complexity = 2;
  v.edgeColor = Pixel8{255, 200, 100, 50};
  for (const std::int32_t type : {1, 2, 4}) {
    SCOPED_TRACE(type);
    v.edgeType = type;
    const fraywick::EdgeSettings s = fraywick::computeEdgeSettings(v);
    ContextSetup setup;
    setup.gain = s.gain;
    setup.bias = s.bias;
    setup.edgeColor = s.edgeColor;
    const auto ctx = makeContext(setup);
    const Pixel8 got = run(s.routine, *ctx, Pixel8{0, 10, 20, 30}, Pixel8{100, 40, 50, 60});
    EXPECT_EQ(got.alpha, 0);
    if (type == 2) {
      EXPECT_TRUE(samePixel(got, Pixel8{0, 0, 0, 0})) << show(got);
    } else {
      EXPECT_TRUE(samePixel(got, Pixel8{0, 40, 50, 60})) << show(got);
    }
  }
}

struct HandCase {
  const char *what;
  std::int32_t type;
  ContextSetup setup;
  Pixel8 in;
  Pixel8 out;
  Pixel8 expected;
};

// Expected values worked out by hand in double precision.
TEST(PixelRoutinesExact, HandComputedPixels) {
  ContextSetup quiet;  // no octave: v stays at its start value
  quiet.octaves = 0;
  quiet.gain = 2.0;
  quiet.bias = 0.25;
  ContextSetup flatInfluence = quiet;  // octaves run, but influence 0 hides them
  flatInfluence.octaves = 4;
  flatInfluence.influence = 0.0;
  ContextSetup halfInfluence = quiet;
  halfInfluence.influence = 0.5;
  ContextSetup tint = quiet;
  tint.gain = 2.55;
  tint.bias = 0.0;
  ContextSetup copier = quiet;
  copier.gain = 1.0;
  copier.edgeColor = Pixel8{9, 0, 255, 10};
  // Rusty on a zero lattice: the sum is 0, so d = influence - 1.1.
  ContextSetup rust;
  rust.lattice = LatticeKind::Zero;
  rust.octaves = 3;
  rust.influence = 1.6;
  rust.edgeColor = Pixel8{0, 200, 100, 50};
  auto rustGain = [&](double gain) {
    ContextSetup s = rust;
    s.gain = gain;
    return s;
  };
  ContextSetup underThreshold = rustGain(0.3);
  underThreshold.influence = 1.0;
  // Spiky on a zero lattice: each octave adds 0.3 * (1 - a).
  ContextSetup spikes = quiet;
  spikes.lattice = LatticeKind::Zero;
  spikes.octaves = 3;
  spikes.gain = 1.0;
  spikes.bias = 0.0;

  const HandCase cases[] = {
      // V = ((100 k - 0.25) * 2) * 100 = 28.43; w = (200 * 100 k) * k.
      {"roughen", 1, quiet, {200, 200, 0, 100}, {100, 0, 200, 100}, {28, 61, 138, 100}},
      {"roughen, influence 0",
       1,
       flatInfluence,
       {200, 200, 0, 100},
       {100, 0, 200, 100},
       {28, 61, 138, 100}},
      // Input alpha 0: the alpha is recomputed, the colour stays.
      {"roughen, input alpha 0", 1, quiet, {0, 200, 0, 100}, {100, 0, 200, 100}, {28, 0, 200, 100}},
      // in.c == out.c and the blend still falls just below 7.
      {"roughen, equal channels", 1, quiet, {1, 7, 8, 9}, {1, 7, 8, 9}, {0, 6, 8, 9}},
      // 255 w = 0.99999968 with k; exactly 1 with 1/255.
      {"roughen, k is not 1/255", 1, quiet, {255, 255, 255, 255}, {1, 0, 0, 0}, {0, 0, 0, 0}},
      // V at most 255: exactly the Edge Color.
      {"roughen color, V below 255",
       2,
       quiet,
       {200, 200, 0, 100},
       {100, 0, 200, 100},
       {28, 90, 250, 3}},
      // V = 399.999936: a tint part-way back to the blended colour.
      {"roughen color, V between",
       2,
       tint,
       {200, 200, 0, 100},
       {200, 0, 200, 100},
       {255, 108, 151, 58}},
      // V = ((100 k - 0.25) * 2) * 50 through the input alpha.
      {"cut", 3, quiet, {50, 1, 2, 3}, {100, 9, 9, 9}, {14, 1, 2, 3}},
      {"cut, influence 0", 3, flatInfluence, {50, 1, 2, 3}, {100, 9, 9, 9}, {14, 1, 2, 3}},
      // v = a + 3 * 0.3 * (1 - a) with a = 100 k, V = v * 100.
      {"spiky on a zero lattice", 4, spikes, {0, 1, 2, 3}, {100, 9, 9, 9}, {93, 9, 9, 9}},
      {"rusty, under the threshold",
       5,
       underThreshold,
       {255, 10, 20, 30},
       {1, 0, 0, 0},
       {255, 10, 20, 30}},
      {"rusty, alpha lowered",
       5,
       rustGain(0.3),
       {255, 10, 20, 30},
       {1, 0, 0, 0},
       {178, 10, 20, 30}},
      {"rusty, excess reaches 1",
       5,
       rustGain(1.1),
       {255, 10, 20, 30},
       {1, 0, 0, 0},
       {0, 10, 20, 30}},
      {"rusty color, light tint",
       6,
       rustGain(0.3),
       {255, 10, 20, 30},
       {1, 0, 0, 0},
       {178, 125, 68, 42}},
      // b = 128: t = 127 * 0.007874015748 just under 1.
      {"rusty color, alpha 128",
       6,
       rustGain(0.498),
       {255, 10, 20, 30},
       {1, 0, 0, 0},
       {128, 199, 99, 49}},
      {"rusty color, alpha 127",
       6,
       rustGain(0.5),
       {255, 10, 20, 30},
       {1, 0, 0, 0},
       {127, 200, 100, 50}},
      {"rusty color, alpha 0", 6, rustGain(1.0), {255, 10, 20, 30}, {1, 0, 0, 0}, {0, 10, 20, 30}},
      {"rusty color, excess reaches 1",
       6,
       rustGain(1.1),
       {255, 10, 20, 30},
       {1, 0, 0, 0},
       {0, 10, 20, 30}},
      // Bracket 190 - 200 + 265 = 255: p = 255 k, just under 1, is not clamped.
      {"photocopy color, k is not 1/255",
       8,
       copier,
       {190, 200, 200, 10},
       {100, 1, 1, 1},
       {190, 199, 200, 10}},
      // p = 255 k, m * 190 = 189.99997.
      {"photocopy, alpha under the input's",
       7,
       copier,
       {190, 200, 200, 10},
       {100, 1, 1, 1},
       {189, 200, 200, 10}},
      // Bracket 10 - 500 + 265 < 0: v = 0, m = (-p * 0.5 + p) * 2 = p < 0.
      {"photocopy color, m below 0",
       8,
       halfInfluence,
       {10, 1, 2, 3},
       {250, 0, 0, 0},
       {10, 90, 250, 3}},
      {"photocopy, m below 0", 7, halfInfluence, {10, 1, 2, 3}, {250, 0, 0, 0}, {0, 1, 2, 3}},
      // With influence 1 the same pixel has m = 0 exactly, still the Edge Color.
      {"photocopy color, m exactly 0", 8, quiet, {10, 1, 2, 3}, {250, 0, 0, 0}, {10, 90, 250, 3}},
      // p = 265 k > 1: m = p * 2 >= 1.
      {"photocopy color, m above 1", 8, quiet, {200, 1, 2, 3}, {100, 0, 0, 0}, {200, 1, 2, 3}},
      {"photocopy, capped by the input", 7, quiet, {200, 1, 2, 3}, {100, 0, 0, 0}, {200, 1, 2, 3}},
  };
  for (const HandCase &c : cases) {
    SCOPED_TRACE(c.what);
    const auto ctx = makeContext(c.setup);
    const Pixel8 got = run(routineOf(c.type), *ctx, c.in, c.out);
    EXPECT_TRUE(samePixel(got, c.expected)) << show(got);
  }
}

TEST(PixelRoutinesExact, RoughenColorTintFadesOutAbove255PlusOneOverK) {
  // V = 200 k * gain * 200 with bias 0 and no octave.
  ContextSetup setup;
  setup.octaves = 0;
  setup.bias = 0.0;
  for (const double gain : {4.0, 10.0}) {
    setup.gain = gain;
    const auto ctx = makeContext(setup);
    const Pixel8 in{200, 200, 0, 100};
    const Pixel8 out{200, 0, 200, 100};
    EXPECT_TRUE(samePixel(run(fraywick::pixelRoughenColor, *ctx, in, out),
                          run(fraywick::pixelRoughen, *ctx, in, out)));
  }
}

TEST(PixelRoutinesExact, NoOctaveMeansNoNoise) {
  ContextSetup none;
  none.octaves = 0;
  ContextSetup negative = none;
  negative.octaves = -5;
  ContextSetup zeroInfluence;
  zeroInfluence.octaves = 6;
  zeroInfluence.influence = 0.0;
  const auto a = makeContext(none);
  const auto b = makeContext(negative);
  const auto c = makeContext(zeroInfluence);
  // The result is a function of the alphas alone, the same at every pixel.
  // The Rusty types keep their one sample at the start point, and their
  // influence only sets the threshold, so they take part in the first check
  // only.
  for (const Routine &r : kRoutines) {
    SCOPED_TRACE(r.name);
    for (int ao = 1; ao < 255; ao += 7) {
      const Pixel8 in{180, 60, 120, 240};
      const Pixel8 out{static_cast<std::uint8_t>(ao), 30, 40, 50};
      const Pixel8 ra = run(r.fn, *a, in, out, 11, 17);
      EXPECT_TRUE(samePixel(ra, run(r.fn, *b, in, out, 11, 17)));
      if (r.type == 5 || r.type == 6) continue;
      EXPECT_TRUE(samePixel(ra, run(r.fn, *a, in, out, 40, 2)));
      EXPECT_TRUE(samePixel(ra, run(r.fn, *c, in, out, 11, 17)));
    }
  }
}

TEST(PixelRoutinesExact, MatchTheStraightforwardFormOverAlphaSweep) {
  ContextSetup realistic;  // defaults on a 96 x 64 layer
  ContextSetup deep;
  deep.octaves = 6;
  deep.influence = 0.6;
  deep.gain = 3.7;
  deep.bias = 0.2;
  deep.freq = 0.31;
  ContextSetup soft;
  soft.octaves = 3;
  soft.influence = 0.35;
  soft.gain = 1.25;
  soft.bias = -0.1;
  soft.edgeColor = Pixel8{128, 0, 255, 77};
  ContextSetup rusty;  // low threshold, strong eating
  rusty.octaves = 4;
  rusty.influence = 1.0;
  rusty.gain = 0.9;
  rusty.freq = 0.05;
  const ContextSetup setups[] = {realistic, deep, soft, rusty};
  const std::uint8_t inputAlphas[] = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255};
  const std::int32_t points[][2] = {{0, 0}, {48, 32}, {95, 63}, {-7, 1000}, {13, 2}};
  // Per type, how many results differ from both entry pixels: the sweep must
  // reach the arithmetic, not only the exits.
  int walked[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (const ContextSetup &setup : setups) {
    const auto ctx = makeContext(setup);
    for (const Routine &r : kRoutines) {
      int mismatches = 0;
      for (int ao = 0; ao < 256; ++ao) {
        for (const std::uint8_t ai : inputAlphas) {
          for (const auto &pt : points) {
            const Pixel8 in{ai, static_cast<std::uint8_t>(ao * 7),
                            static_cast<std::uint8_t>(ai * 3), static_cast<std::uint8_t>(255 - ao)};
            const Pixel8 out{static_cast<std::uint8_t>(ao), static_cast<std::uint8_t>(ai + 50),
                             static_cast<std::uint8_t>(ao ^ 0x5A), 128};
            const Pixel8 want = straight::render(r.type, *ctx, pt[0], pt[1], in, out);
            const Pixel8 got = run(r.fn, *ctx, in, out, pt[0], pt[1]);
            if (!samePixel(want, in) && !samePixel(want, out)) ++walked[r.type - 1];
            if (!samePixel(got, want) && ++mismatches <= 3) {
              ADD_FAILURE() << r.name << " Ao " << ao << " Ai " << int{ai} << " at (" << pt[0]
                            << ", " << pt[1] << "): got " << show(got) << " want " << show(want);
            }
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << r.name;
    }
  }
  for (const Routine &r : kRoutines) EXPECT_GT(walked[r.type - 1], 100) << r.name;
}

TEST(PixelRoutinesExact, PhotocopyNeverRaisesTheInputAlpha) {
  ContextSetup strong;
  strong.gain = 40.0;
  strong.octaves = 5;
  const auto ctx = makeContext(strong);
  for (int ao = 0; ao < 256; ao += 3) {
    for (int ai = 0; ai < 256; ai += 5) {
      const Pixel8 in{static_cast<std::uint8_t>(ai), 1, 2, 3};
      const Pixel8 out{static_cast<std::uint8_t>(ao), 4, 5, 6};
      EXPECT_LE(run(fraywick::pixelPhotocopy, *ctx, in, out, ao, ai).alpha, ai);
    }
  }
}

// Many threads calling a routine for different pixels of one frame, sharing
// one context, give the frame a single thread gives.
TEST(PixelRoutinesConcurrent, ThreadsSharingAContextRenderTheSerialFrame) {
  constexpr std::int32_t kSide = 48;
  constexpr int kThreads = 6;
  const auto ctx = makeContext({.octaves = 4});
  auto pixelAt = [](std::int32_t x, std::int32_t y) {
    const auto ai = static_cast<std::uint8_t>((x * 11 + y * 5) % 256);
    const auto ao = static_cast<std::uint8_t>((x * 3 + y * 17) % 256);
    return std::pair{
        Pixel8{ai, static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 5), 99},
        Pixel8{ao, 7, static_cast<std::uint8_t>(x + y), 200}};
  };
  for (const Routine &r : kRoutines) {
    SCOPED_TRACE(r.name);
    std::vector<Pixel8> serial(kSide * kSide);
    std::vector<Pixel8> parallel(kSide * kSide);
    for (std::int32_t y = 0; y < kSide; ++y) {
      for (std::int32_t x = 0; x < kSide; ++x) {
        auto [in, out] = pixelAt(x, y);
        r.fn(ctx.get(), x, y, &in, &out);
        serial[y * kSide + x] = out;
      }
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (std::int32_t y = t; y < kSide; y += kThreads) {
          for (std::int32_t x = 0; x < kSide; ++x) {
            auto [in, out] = pixelAt(x, y);
            r.fn(ctx.get(), x, y, &in, &out);
            parallel[y * kSide + x] = out;
          }
        }
      });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(std::memcmp(serial.data(), parallel.data(), serial.size() * sizeof(Pixel8)), 0);
  }
}

}  // namespace
