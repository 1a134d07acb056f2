// The eight per-pixel edge routines, in the form the host's pixel iterator
// calls: refcon is the render's const EdgeContext. Each reads the context and
// its input pixel, writes only its own output pixel and returns 0.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace fraywick {

// Whether gain lets the Rusty types cap their rusted alpha at the input's
// alpha instead of picking the input where the noise stays at or below the
// threshold: true for gains in [1e-300, 1e300], whose scale of the excess
// is positive and finite for every band pixel. A context that leaves its
// flag false gets the pick, which holds for every gain.
bool rustyCapFits(double gain);

fx::Err pixelRoughen(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                     fx::Pixel8 *out);
fx::Err pixelRoughenColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                          fx::Pixel8 *out);
fx::Err pixelCut(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                 fx::Pixel8 *out);
fx::Err pixelSpiky(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                   fx::Pixel8 *out);
fx::Err pixelRusty(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                   fx::Pixel8 *out);
fx::Err pixelRustyColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                        fx::Pixel8 *out);
fx::Err pixelPhotocopy(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                       fx::Pixel8 *out);
fx::Err pixelPhotocopyColor(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                            fx::Pixel8 *out);

}  // namespace fraywick
