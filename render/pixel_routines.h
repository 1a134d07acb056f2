// The eight per-pixel edge routines, in the form the host's pixel iterator
// calls: refcon is the render's const EdgeContext. Each reads the context and
// its input pixel, writes only its own output pixel and returns 0.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace fraywick {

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
