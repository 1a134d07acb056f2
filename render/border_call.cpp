#include "render/border_call.h"

#include <cstring>
#include <limits>

#include "host/services.h"
#include "host/types.h"

namespace fraywick {

namespace {
constexpr std::int32_t kBorderCallbackId = 1;
constexpr std::int32_t kBorderCallbackFlags = -2;
}  // namespace

double scaleRatio(std::int32_t num, std::uint32_t den) {
  // The IEEE quotient, spelled out for a zero denominator so that no
  // division by zero is evaluated.
  if (den == 0u) {
    if (num == 0) return std::numeric_limits<double>::quiet_NaN();
    return num > 0 ? std::numeric_limits<double>::infinity()
                   : -std::numeric_limits<double>::infinity();
  }
  return static_cast<double>(num) / static_cast<double>(den);
}

double resolutionScaleRatio(const fx::HostRequest &request) {
  return scaleRatio(request.resolutionScaleX.num, request.resolutionScaleX.den);
}

fx::Err runBorderPass(fx::HostRequest *request, fx::HostReply *reply, double radius,
                      fx::BorderProgress *progress, std::int32_t mode, fx::Raster *output) {
  void *slot = nullptr;
  const fx::Err err = request->utils->getHostCallback(
      request->effectRef, request->callbackSetting, kBorderCallbackId, kBorderCallbackFlags, &slot);
  if (err != fx::kErrNone) return err;
  // A host that reports success without a function has no pass to offer;
  // calling through the empty slot would crash.
  if (slot == nullptr) return fx::kErrMissingRecord;
  fx::BorderPassFn pass = nullptr;
  static_assert(sizeof(pass) == sizeof(slot));
  std::memcpy(&pass, &slot, sizeof(pass));
  return pass(request, reply, radius, progress, mode, output);
}

}  // namespace fraywick
