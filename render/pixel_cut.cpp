// Cut: the noise reshapes the alpha, scaled by the input's alpha; the colour
// is the input's.
#include "render/edge_rules.h"
#include "render/pixel_routines.h"
#include "render/walk_paths.h"

namespace fraywick {

namespace {

struct Cut {
  static constexpr WalkForm kForm = WalkForm::Bicubic;
  static bool settled(const fx::Pixel8 &in, fx::Pixel8 &out) {
    if (out.alpha == 0) return true;
    // Tested after the output's own zero, so a pixel with both alphas at 0 keeps the output's
    // bytes.
    if (in.alpha == 0) {
      out = in;
      return true;
    }
    // At full alpha the border pass's pixel stays, where Roughen would take the input.
    return out.alpha == 255;
  }

  template <class Path>
  static fx::Err run(const EdgeContext &ctx, std::int32_t x, std::int32_t y, const fx::Pixel8 &in,
                     fx::Pixel8 &out) {
    const double ao = static_cast<double>(out.alpha);
    const double a = ao * kByteScale;
    const double v = pixelWalkBicubic<Path>(ctx, x, y, 1.0, a, MidBandRule{});
    // The curve is multiplied by the input's alpha, not the border's as in Roughen: a curve value
    // of 0.5 at input alpha 51 gives 25.5 before the store.
    out = withStoredAlpha(in, sharpnessCurve(ctx, v, a) * static_cast<double>(in.alpha));
    return fx::kErrNone;
  }
};

}  // namespace

fx::Err pixelCut(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                 fx::Pixel8 *out) {
  return runRoutine<Cut>(refcon, x, y, in, out);
}

}  // namespace fraywick
