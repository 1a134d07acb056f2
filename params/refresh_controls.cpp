#include "params/refresh_controls.h"

#include <cstdint>
#include <cstring>

#include "host/flags.h"
#include "host/services.h"
#include "params/param_index.h"
#include "params/suite_helpers.h"
#include "shell/global_data.h"
#include "shell/string_id.h"

namespace fraywick {
namespace {

// The values the two rules depend on, read before any host call.
struct ControlInputs {
  bool present = false;  // every definition the refresh reads or copies is there
  std::int32_t edgeType = 0;
  std::uint8_t cycleEvolution = 0;  // the checkbox is tested by its lowest byte only
};

const fx::ParamDef *entry(fx::ParamDef *const *params, ParamIndex index) {
  return params[paramSlot(index)];
}

ControlInputs readInputs(fx::ParamDef *const *params) {
  ControlInputs in;
  if (params == nullptr) return in;
  const fx::ParamDef *edgeType = entry(params, ParamIndex::EdgeType);
  const fx::ParamDef *cycle = entry(params, ParamIndex::CycleEvolution);
  if (edgeType == nullptr || cycle == nullptr || entry(params, ParamIndex::EdgeColor) == nullptr ||
      entry(params, ParamIndex::CycleRevolutions) == nullptr) {
    return in;
  }
  in.present = true;
  in.edgeType = edgeType->u.popup.value;
  std::memcpy(&in.cycleEvolution, &cycle->u.checkbox.value, 1);  // the byte at 0x38
  return in;
}

// Edge Color matters only to the edge types that tint with it.
bool edgeColorUsed(std::int32_t edgeType) {
  return edgeType == 2 || edgeType == 6 || edgeType == 8;  // Roughen, Rusty, Photocopy Color
}

// Sends the host's own definition back with only the control state replaced.
void sendState(const fx::HostRequest &request, const fx::ParamUtilsSuite &suite,
               fx::ParamDef *const *params, ParamIndex index, bool enabled) {
  fx::ParamDef copy{};
  std::memcpy(static_cast<void *>(&copy), entry(params, index), sizeof copy);
  copy.uiFlags = enabled ? 0u : fx::kUiFlagDisabled;
  suite.updateParamUi(request.effectRef, paramSlot(index), &copy);
}

// A text of the string table, or null when there is no table to ask.
const char *tableText(const fx::HostRequest &request, StringId id) {
  const GlobalData *globals = globalDataOf(request.globalData);
  if (globals == nullptr) return nullptr;
  return request.getString(globals->stringTable, stringIndex(id), 0, 0);
}

}  // namespace

void refreshControls(fx::HostRequest *request, fx::HostReply *reply, fx::ParamDef **params) {
  if (request == nullptr || reply == nullptr || request->utils == nullptr) return;
  const ControlInputs in = readInputs(params);

  const void *suite = nullptr;
  const char *acquireText = tableText(*request, StringId::SuiteAcquireFailed);
  const fx::Err err = obtainSuite(request, reply, fx::kParamUtilsSuiteName,
                                  fx::kParamUtilsSuiteVersion, acquireText, &suite);
  // Without the definitions there is nothing to copy; the suite is still
  // given back below.
  if (suite != nullptr && err == fx::kErrNone && in.present) {
    const auto &utils = *static_cast<const fx::ParamUtilsSuite *>(suite);
    sendState(*request, utils, params, ParamIndex::EdgeColor, edgeColorUsed(in.edgeType));
    sendState(*request, utils, params, ParamIndex::CycleRevolutions, in.cycleEvolution != 0);
    reply->flags |= fx::kReplyFlagUiUpdated;
  }

  const char *releaseText = tableText(*request, StringId::SuiteReleaseFailed);
  returnSuite(request, reply, fx::kParamUtilsSuiteName, fx::kParamUtilsSuiteVersion, releaseText);
}

}  // namespace fraywick
