// Function tables a host offers the module, and the module's entry point.
#pragma once

#include <cstdint>

#include "host/records.h"
#include "host/types.h"

namespace fx {

using PixelRoutine = Err (*)(void *refcon, std::int32_t x, std::int32_t y, const Pixel8 *in,
                             Pixel8 *out);

using CopyRasterFn = Err (*)(void *effectRef, const Raster *src, Raster *dst, const void *srcRect,
                             const void *dstRect);
using IteratePixelsFn = Err (*)(HostRequest *request, std::int32_t progressBase,
                                std::int32_t progressEnd, const Raster *src, const void *area,
                                void *refcon, PixelRoutine routine, Raster *dst);
using NewHandleFn = Handle (*)(std::uint64_t size);
using DisposeHandleFn = void (*)(Handle h);
using GetHostCallbackFn = Err (*)(void *effectRef, std::int32_t setting, std::int32_t id,
                                  std::int32_t flags, void **slot);
// Each %ld takes one int32_t argument.
using FormatTextFn = std::int32_t (*)(char *buffer, const char *format, ...);
using CopyTextFn = char *(*)(char *dst, const char *src);

// Reached through HostRequest.utils, which callers check for null first. The host fills the slots
// by position, so reordering the members would call the wrong function even though the types still
// compile.
struct HostUtils {
  CopyRasterFn copyRaster;
  IteratePixelsFn iteratePixels;
  // A null result means no memory, which Startup reports as kErrOutOfMemory. The usable block is
  // *h, not h.
  NewHandleFn newHandle;
  DisposeHandleFn disposeHandle;
  // Delivers the function through an untyped slot, so the caller must cast it to the exact
  // signature, BorderPassFn for the border pass.
  GetHostCallbackFn getHostCallback;
  // Differs from the C library, where %ld takes a long, 8 bytes on 64-bit Linux; the two are not
  // interchangeable.
  FormatTextFn formatText;
  // Has no length limit, so registration passes names through fitName first to keep them within
  // the 32-byte field.
  CopyTextFn copyText;
};
static_assert(sizeof(HostUtils) == 7 * 8);
static_assert(offsetof(HostUtils, copyRaster) == 0x00);
static_assert(offsetof(HostUtils, iteratePixels) == 0x08);
static_assert(offsetof(HostUtils, newHandle) == 0x10);
static_assert(offsetof(HostUtils, disposeHandle) == 0x18);
static_assert(offsetof(HostUtils, getHostCallback) == 0x20);
static_assert(offsetof(HostUtils, formatText) == 0x28);
static_assert(offsetof(HostUtils, copyText) == 0x30);

// Fetched with getHostCallback(effectRef, setting, 1, -2, &slot).
using BorderPassFn = Err (*)(HostRequest *request, HostReply *reply, double radius,
                             BorderProgress *progress, std::int32_t mode, Raster *output);

using AcquireSuiteFn = Err (*)(const char *name, std::int32_t version, const void **suite);
using ReleaseSuiteFn = Err (*)(const char *name, std::int32_t version);

// Acquire and release take the same name and version. refreshControls obtains the suite, uses it
// and gives it back within one command, so no suite pointer is kept between commands.
struct SuiteService {
  AcquireSuiteFn acquireSuite;
  ReleaseSuiteFn releaseSuite;
};
static_assert(offsetof(SuiteService, acquireSuite) == 0x00);
static_assert(offsetof(SuiteService, releaseSuite) == 0x08);

using UpdateParamUiFn = Err (*)(void *effectRef, std::int32_t index, const ParamDef *def);

// "Quon Param Utils Suite", version 2.
struct ParamUtilsSuite {
  // Takes the position in the parameter array, input layer included, so Edge Color is 2.
  // refreshControls sends a full copy of the host's definition with uiFlags replaced.
  UpdateParamUiFn updateParamUi;
};
static_assert(offsetof(ParamUtilsSuite, updateParamUi) == 0x00);

using EffectMainFn = Err (*)(std::uint32_t command, HostRequest *request, HostReply *reply,
                             ParamDef **params, Raster *output);

// The function behind this name has the EffectMainFn signature; it needs C linkage for its symbol
// to read exactly so.
inline constexpr const char *kEntryPointName = "EffectMain";

}  // namespace fx
