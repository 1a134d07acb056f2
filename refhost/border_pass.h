// The host's border pass: reshapes the alpha edge of a raster from exact
// Euclidean distances to the inside/outside boundary (see docs/border-pass.md).
#pragma once

#include <cstdint>

#include "host/records.h"
#include "host/types.h"

namespace refhost {

inline constexpr std::int32_t kBorderModeOutside = 111;  // 'o': feather outward, spread colour
inline constexpr std::int32_t kBorderModeAlpha = 97;     // 'a': fade inside alpha near the edge
inline constexpr double kBorderMaxRadius = 1e6;

// Rewrites output in place. kHostErrBadMode for an unknown mode,
// kHostErrBadArgument for a malformed raster, kHostErrOutOfMemory when the
// scratch (3 or 5 bytes a pixel, kept for the next pass) cannot be had. The raster
// is untouched after a bad mode or argument; after running out of memory it
// may be partly reworked. A radius that is not finite or beyond
// kBorderMaxRadius acts as kBorderMaxRadius; a radius <= 0 leaves the raster
// unchanged. progress may be null; otherwise its start moves to its end as
// the pass goes. threads as IterateOptions.
fx::Err runBorderPassImpl(fx::Raster &output, double radius, std::int32_t mode,
                          fx::BorderProgress *progress, int threads);

// Routes the pass can take; every route gives the same bytes, and tests use
// these to check that.
struct BorderPassRoute {
  bool allowAvx2 = true;        // AVX2 in every step where the CPU has it
  bool wideArithmetic = false;  // the 128-bit row pass even for small layers
  bool featherTable = true;     // mode 'o' alphas looked up where the radius allows
  bool shortRows = true;        // 16-bit nearest rows where the layer is short enough
  bool exactFar = false;        // exact distances even where the alpha has saturated
  bool skipKeptAlphas = true;   // mode 'a': no arithmetic for alphas too far in to change
  bool farStrips = true;        // 16-bit rows: no column-pass rows where nothing is near
  bool nearRows = true;         // 16-bit rows, AVX2: rows with the other class near every pixel
};

fx::Err runBorderPassWith(fx::Raster &output, double radius, std::int32_t mode,
                          fx::BorderProgress *progress, int threads, const BorderPassRoute &route);

}  // namespace refhost
