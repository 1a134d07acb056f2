// A small but complete effect of the host interface, for the validator's
// tests: global data in a host handle, four parameters, a refresh that
// enables one control, and a render through copyRaster, the border pass and
// iteratePixels. Each broken test module builds it with one fault switched
// on; with none it passes every check.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "host/commands.h"
#include "host/flags.h"
#include "host/records.h"
#include "host/services.h"
#include "host/types.h"

namespace testmod {

// All flags start off, so a module names only the fault it wants in a designated initialiser.
struct Faults {
  bool leakHandleInDefineParams = false;  // a scratch handle never disposed
  bool writeReplyOnIgnored = false;       // sets a reply flag on unknown commands
  bool trustParamEntries = false;         // reads parameter entries without a null test
  bool threadDependentOutput = false;     // pixels depend on the thread that ran them
  bool swallowCopyRasterCode = false;     // answers 0 when copyRaster fails
  bool defaultBeyondRange = false;        // the slider's default lies above its valid range
  bool racyScratch = false;               // pixels pass through one shared scratch field
  bool oddLevelVaries = false;            // an odd Level gives other pixels on every render
};

// Renders so far, for oddLevelVaries: the fault is state kept between calls.
inline std::atomic<std::uint32_t> renderCount{0};

inline constexpr std::uint32_t kVersion = 0x10000;
// Index 0 is the input layer. The indices below equal the ids and the order used in defineParams.
inline constexpr std::int32_t kParamCount = 5;  // with the input layer
inline constexpr std::int32_t kMode = 1;
inline constexpr std::int32_t kLevel = 2;
inline constexpr std::int32_t kInvert = 3;
inline constexpr std::int32_t kTint = 4;

// One per render call, shared by all its pixel calls. Everything but scratch and firstThread is
// set before iteratePixels and only read afterwards.
struct RenderContext {
  std::int32_t mode = 1;
  std::int32_t level = 0;
  bool invert = false;
  fx::Pixel8 tint;
  bool threadDependent = false;
  bool racyScratch = false;
  std::uint32_t scratch = 0;  // written by every pixel when racyScratch: a data race
  std::uint32_t salt = 0;
  // A default-constructed id stands for no thread, which marks the field as not yet claimed.
  std::atomic<std::thread::id> firstThread{};
};

inline void setMessage(const fx::HostRequest *request, fx::HostReply *reply, const char *text) {
  reply->flags |= fx::kReplyFlagShowMessage;
  request->utils->copyText(reply->message, text);
}

// Stores the handle in both records: shutdown and defineParams look for it in the request.
inline fx::Err startup(fx::HostRequest *request, fx::HostReply *reply) {
  fx::Handle h = request->utils->newHandle(8);
  if (h == nullptr) {
    setMessage(request, reply, "The test effect could not start.");
    return fx::kErrOutOfMemory;
  }
  // The handle points to the block's pointer, so the block itself is *h.
  std::memset(*h, 0, 8);
  reply->globalData = h;
  request->globalData = h;
  reply->version = kVersion;
  return fx::kErrNone;
}

// Clears both references after disposal, so a repeated Shutdown with the same request does
// nothing.
inline fx::Err shutdown(fx::HostRequest *request, fx::HostReply *reply) {
  if (request->globalData == nullptr) return fx::kErrNone;
  request->utils->disposeHandle(request->globalData);
  reply->globalData = nullptr;
  request->globalData = nullptr;
  return fx::kErrNone;
}

// Adds the parameters in index order. The first nonzero code from addParam is returned at once,
// and numParams is then left unset.
inline fx::Err defineParams(fx::HostRequest *request, fx::HostReply *reply, const Faults &faults) {
  if (request->globalData == nullptr) return fx::kErrNoGlobalData;
  fx::ParamDef def{};
  // Resets the whole record, so no union value or flag of the previous parameter carries over. The
  // zeroed last byte of name also ends a text that strncpy cuts short.
  auto fresh = [&def](std::int32_t id, std::int32_t kind, const char *name) {
    def = fx::ParamDef{};
    def.id = id;
    def.kind = kind;
    std::strncpy(def.name, name, sizeof(def.name) - 1);
  };
  fresh(1, fx::Popup, "Mode");
  def.u.popup.value = 1;
  def.u.popup.choiceCount = 2;
  def.u.popup.defaultChoice = 1;
  def.u.popup.choices = "Soft|Hard";
  // Tint's enabled state depends on Mode, so a change of Mode has to lead to refresh.
  def.paramFlags = fx::kParamFlagRefreshOnChange;
  if (fx::Err e = request->addParam(request->effectRef, -1, &def); e != 0) return e;
  fresh(2, fx::FixedSlider, "Level");
  def.u.slider.value = 65536;
  // Level is fixed point with 65536 as 1.0: valid from 0 to 4.0, slider up to 2.0, default 1.0.
  // The fault's default is 5.0.
  def.u.slider.validMin = 0;
  def.u.slider.validMax = 4 * 65536;
  def.u.slider.sliderMin = 0;
  def.u.slider.sliderMax = 2 * 65536;
  def.u.slider.defaultValue = faults.defaultBeyondRange ? 5 * 65536 : 65536;
  def.u.slider.value = def.u.slider.defaultValue;
  def.u.slider.precision = 2;
  if (fx::Err e = request->addParam(request->effectRef, -1, &def); e != 0) return e;
  fresh(3, fx::Checkbox, "Invert");
  def.u.checkbox.label = "Invert";
  if (fx::Err e = request->addParam(request->effectRef, -1, &def); e != 0) return e;
  fresh(4, fx::Color, "Tint");
  def.u.color.value = fx::Pixel8{255, 10, 200, 30};
  def.u.color.defaultColor = def.u.color.value;
  // Matches the default Mode of 1, for which refresh also keeps Tint disabled.
  def.uiFlags = fx::kUiFlagDisabled;
  if (fx::Err e = request->addParam(request->effectRef, -1, &def); e != 0) return e;
  if (faults.leakHandleInDefineParams) request->utils->newHandle(16);
  reply->numParams = kParamCount;
  return fx::kErrNone;
}

// Enables Tint when Mode is 2 and disables it otherwise. A missing suite service and a failed
// acquire both leave suite null and end in the message.
inline void refresh(fx::HostRequest *request, fx::HostReply *reply, fx::ParamDef **params) {
  if (params == nullptr || params[kMode] == nullptr || params[kTint] == nullptr) return;
  const std::int32_t mode = params[kMode]->u.popup.value;
  const fx::SuiteService *suites = request->suites;
  const void *suite = nullptr;
  if (suites != nullptr) {
    suites->acquireSuite(fx::kParamUtilsSuiteName, fx::kParamUtilsSuiteVersion, &suite);
  }
  if (suite == nullptr) {
    setMessage(request, reply, "The parameter suite is missing.");
  } else {
    // The change is made in a copy, so the host's own record stays as it was.
    fx::ParamDef copy = *params[kTint];
    copy.uiFlags = mode == 2 ? 0 : fx::kUiFlagDisabled;
    static_cast<const fx::ParamUtilsSuite *>(suite)->updateParamUi(request->effectRef, kTint,
                                                                   &copy);
    reply->flags |= fx::kReplyFlagUiUpdated;
  }
  if (suites != nullptr)
    suites->releaseSuite(fx::kParamUtilsSuiteName, fx::kParamUtilsSuiteVersion);
}

// Scrambles the bits with shifts and wrapping unsigned multiplications. The result depends on the
// argument alone, and 0 gives 0.
inline std::uint32_t mix(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  return v ^ (v >> 16);
}

// Starts from the alpha already in out, left there by copyRaster and the border pass, and takes
// red from in.
inline fx::Err pixel(void *refcon, std::int32_t x, std::int32_t y, const fx::Pixel8 *in,
                     fx::Pixel8 *out) {
  auto *ctx = static_cast<RenderContext *>(refcon);
  // Noise comes from the coordinates only, so it is the same whichever thread runs the pixel. The
  // unsigned casts let the products wrap.
  std::uint32_t noise =
      mix(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u);
  std::uint32_t a = out->alpha;
  // Hard mode cuts at the middle: 127 becomes 0 and 128 becomes 255.
  if (ctx->mode == 2) a = a > 127 ? 255 : 0;
  // Adds 0 to 31 and stops at 255, so 250 plus 10 gives 255. The inversion below relies on that
  // limit.
  if (ctx->level > 0) a = (a + (noise & 0x1F)) > 255 ? 255 : a + (noise & 0x1F);
  if (ctx->invert) a = 255 - a;
  if (ctx->racyScratch) {
    ctx->scratch = a;
    a = ctx->scratch;
  }
  out->alpha = static_cast<std::uint8_t>(a);
  // A salt of 0 leaves red unchanged. Mode 2 overwrites red below, so a salt shows only in mode 1.
  out->red = static_cast<std::uint8_t>(in->red ^ ctx->salt);
  if (ctx->mode == 2) {
    out->red = ctx->tint.red;
    out->green = ctx->tint.green;
    out->blue = ctx->tint.blue;
  }
  if (ctx->threadDependent) {
    // Busy work, so that blocks overlap and land on several threads.
    for (int i = 0; i < 500; ++i) noise = mix(noise);
    // A failed exchange writes the current owner into its expected value, so that value must be a
    // fresh local for each pixel.
    std::thread::id none{};
    const std::thread::id me = std::this_thread::get_id();
    ctx->firstThread.compare_exchange_strong(none, me);
    if (ctx->firstThread.load() != me) out->blue = static_cast<std::uint8_t>(noise);
  }
  return fx::kErrNone;
}

// The order matters: copyRaster fills the output, the border pass works on that copy, and pixel
// then reads the alpha it finds there.
inline fx::Err render(fx::HostRequest *request, fx::HostReply *reply, fx::ParamDef **params,
                      fx::Raster *output, const Faults &faults) {
  if (params == nullptr || output == nullptr) return fx::kErrMissingRecord;
  if (!faults.trustParamEntries) {
    for (std::int32_t i = 0; i < kParamCount; ++i) {
      if (params[i] == nullptr) return fx::kErrMissingRecord;
    }
  }
  RenderContext ctx;
  // Any value other than 2 counts as mode 1.
  ctx.mode = params[kMode]->u.popup.value == 2 ? 2 : 1;
  ctx.level = params[kLevel]->u.slider.value;
  // Only the low byte counts, so 0x100 reads as unchecked.
  ctx.invert = (params[kInvert]->u.checkbox.value & 0xFF) != 0;
  ctx.tint = params[kTint]->u.color.value;
  ctx.threadDependent = faults.threadDependentOutput;
  ctx.racyScratch = faults.racyScratch;
  // Oddness is that of the raw value: 65537 is odd, while 65536 (1.0) is even. fetch_add returns
  // the old count, so the salts run 0, 1, 2 and wrap after 255.
  if (faults.oddLevelVaries && (ctx.level & 1) != 0) ctx.salt = renderCount.fetch_add(1) & 0xFF;
  fx::Raster *layer = &params[0]->u.layer.raster;
  const fx::HostUtils *u = request->utils;
  if (fx::Err e = u->copyRaster(request->effectRef, layer, output, nullptr, nullptr); e != 0) {
    return faults.swallowCopyRasterCode ? fx::kErrNone : e;
  }
  if (ctx.level > 0) {
    void *slot = nullptr;
    if (fx::Err e =
            u->getHostCallback(request->effectRef, request->callbackSetting,
                               fx::kBorderPassCallbackId, fx::kBorderPassCallbackFlags, &slot);
        e != 0) {
      return e;
    }
    fx::BorderPassFn pass = nullptr;
    // The callback arrives as a void pointer. Copying its bytes avoids a cast from an object
    // pointer to a function pointer, which C++ supports only conditionally.
    std::memcpy(&pass, &slot, sizeof(pass));
    fx::BorderProgress progress;
    // A Level of 98304 gives a radius of 1.5.
    const double radius = static_cast<double>(ctx.level) / 65536.0;
    if (fx::Err e = pass(request, reply, radius, &progress, fx::kBorderModeAlpha, output); e != 0) {
      return e;
    }
  }
  // ctx is a local, so every pixel call must have finished when iteratePixels returns.
  return u->iteratePixels(request, 0, output->height, layer, nullptr, &ctx, &pixel, output);
}

// Keep in step with the switch in effectMain: a command accepted here without a case there would
// run refresh.
inline bool handled(std::uint32_t command) {
  switch (command) {
    case fx::Command::About:
    case fx::Command::Startup:
    case fx::Command::Shutdown:
    case fx::Command::DefineParams:
    case fx::Command::Render:
    case fx::Command::RefreshParamUi:
    case fx::Command::RefreshParamUiAlt:
      return true;
    default:
      return false;
  }
}

inline fx::Err effectMain(std::uint32_t command, fx::HostRequest *request, fx::HostReply *reply,
                          fx::ParamDef **params, fx::Raster *output, const Faults &faults) {
  // Comes before the null checks, so an ignored command answers 0 even without any records.
  if (!handled(command)) {
    if (faults.writeReplyOnIgnored && reply != nullptr) reply->flags |= 0x1;
    return fx::kErrNone;
  }
  if (request == nullptr || reply == nullptr || request->utils == nullptr) {
    return fx::kErrMissingRecord;
  }
  switch (command) {
    case fx::Command::About:
      request->utils->copyText(reply->message, "A small effect for the validator's tests.");
      return fx::kErrNone;
    case fx::Command::Startup:
      return startup(request, reply);
    case fx::Command::Shutdown:
      return shutdown(request, reply);
    case fx::Command::DefineParams:
      return defineParams(request, reply, faults);
    case fx::Command::Render:
      return render(request, reply, params, output, faults);
    // Both refresh commands end up here.
    default:
      refresh(request, reply, params);
      return fx::kErrNone;
  }
}

}  // namespace testmod

// Defines the module's EffectMain over the minimal effect with `faults`.
#define TESTMOD_EFFECT_MAIN(faults)                                                \
  extern "C" __attribute__((visibility("default"))) fx::Err EffectMain(            \
      std::uint32_t command, fx::HostRequest *request, fx::HostReply *reply,       \
      fx::ParamDef **params, fx::Raster *output) {                                 \
    return ::testmod::effectMain(command, request, reply, params, output, faults); \
  }
