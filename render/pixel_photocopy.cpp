// Photocopy and Photocopy Color: a start value built from both alphas,
// shaped by the mid-band noise, either caps the input's alpha or chooses
// between the Edge Color and the input's colour.
#include <algorithm>

#include "render/edge_rules.h"
#include "render/pixel_routines.h"
#include "render/walk_paths.h"

namespace fraywick {

namespace {

// The exits and the shaped value m. Returns false when an exit settled the
// pixel.
template <class Path>
bool photocopySteps(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                    fx::Pixel8 &out, double &m) {
  if (in.alpha == 0) {
    out = in;
    return false;
  }
  if (out.alpha == 0) return false;
  const std::int32_t bracket =
      static_cast<std::int32_t>(in.alpha) - 2 * static_cast<std::int32_t>(out.alpha) + 265;
  const double p = static_cast<double>(bracket) * kByteScale;
  double v = p;
  if (p <= 0.0) v = 0.0;
  if (p >= 1.0) v = 1.0;
  v = Path::walkBicubic(walkStart(ctx, x, y), ctx.octaves, ctx.lattice, 1.0, v, MidBandRule{});
  m = (((v - p) * ctx.influence) + p) * ctx.gain;
  return true;
}

struct Photocopy {
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    double m = 0.0;
    if (!photocopySteps<Path>(ctx, x, y, in, out, m)) return fx::kErrNone;
    out = in;
    const std::uint8_t b = storeByte(m * static_cast<double>(in.alpha));
    out.alpha = std::min(in.alpha, b);
    return fx::kErrNone;
  }
};

struct PhotocopyColor {
  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    double m = 0.0;
    if (!photocopySteps<Path>(ctx, x, y, in, out, m)) return fx::kErrNone;
    if (m <= 0.0) {
      out = ctx.edgeColor;
      out.alpha = in.alpha;
      return fx::kErrNone;
    }
    if (m >= 1.0) {
      out = in;
      return fx::kErrNone;
    }
    // A NaN m lands here and its channels truncate to 0.
    const double rest = 1.0 - m;
    out.alpha = in.alpha;
    out.red = mixByte(ctx.edgeColor.red, rest, in.red, m);
    out.green = mixByte(ctx.edgeColor.green, rest, in.green, m);
    out.blue = mixByte(ctx.edgeColor.blue, rest, in.blue, m);
    return fx::kErrNone;
  }
};

}  // namespace

fx::Err pixelPhotocopy(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                       fx::Pixel8 *out) {
  return runRoutine<Photocopy>(refcon, x, y, in, out);
}

fx::Err pixelPhotocopyColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                            fx::Pixel8 *out) {
  return runRoutine<PhotocopyColor>(refcon, x, y, in, out);
}

}  // namespace fraywick
