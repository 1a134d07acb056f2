// Basic types shared by the module and any host: error codes, handles, pixels.
#pragma once

#include <cstdint>

namespace fx {

using Err = std::int32_t;

// A handle is a pointer to a pointer to the block: *h is the block.
using Handle = void **;

struct Pixel8 {
  std::uint8_t alpha = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};
static_assert(sizeof(Pixel8) == 4);

// Error codes. 0 is success; a host's own codes pass through unchanged.
inline constexpr Err kErrNone = 0;
// Startup: the host gave no memory handle for the global data. The render
// pass also answers it when its context block cannot be allocated.
inline constexpr Err kErrOutOfMemory = 4;
// A host suite could not be acquired or released.
inline constexpr Err kErrSuite = 516;  // 0x204
// A command that needs the global data arrived without it (before Startup,
// after a failed Startup, or after Shutdown).
inline constexpr Err kErrNoGlobalData = 517;  // 0x205
// A record the command needs (request, reply, parameter array or one of its
// entries, output raster) was null.
inline constexpr Err kErrMissingRecord = 518;  // 0x206

}  // namespace fx
