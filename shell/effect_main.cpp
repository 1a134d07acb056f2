// The module's only exported function: routes each command to its handler.
#include "host/commands.h"
#include "host/records.h"
#include "host/services.h"
#include "params/refresh_controls.h"
#include "params/register_params.h"
#include "render/render_frame.h"
#include "shell/release_globals.h"
#include "shell/setup_globals.h"
#include "shell/write_about.h"

namespace {

// Every handled command reads the request, the reply and the host's utility
// table. Without one of them no handler runs and no record is touched; the
// command is answered with fx::kErrMissingRecord (the refresh commands, which
// always answer 0, with 0).
bool recordsPresent(const fx::HostRequest *request, const fx::HostReply *reply) {
  return request != nullptr && reply != nullptr && request->utils != nullptr;
}

bool isRefresh(fx::CommandId command) {
  return command == fx::Command::RefreshParamUi || command == fx::Command::RefreshParamUiAlt;
}

fx::Err routeCommand(fx::CommandId command, fx::HostRequest *request, fx::HostReply *reply,
                     fx::ParamDef **params, fx::Raster *output) {
  switch (command) {
    case fx::Command::About:
    case fx::Command::Startup:
    case fx::Command::Shutdown:
    case fx::Command::DefineParams:
    case fx::Command::Render:
    case fx::Command::RefreshParamUi:
    case fx::Command::RefreshParamUiAlt:
      break;
    default:
      return fx::kErrNone;  // ignored: neither record is touched
  }
  if (!recordsPresent(request, reply)) {
    return isRefresh(command) ? fx::kErrNone : fx::kErrMissingRecord;
  }
  switch (command) {
    case fx::Command::About:
      fraywick::writeAbout(request, reply);
      return fx::kErrNone;
    case fx::Command::Startup:
      return fraywick::setupGlobals(request, reply);
    case fx::Command::Shutdown:
      fraywick::releaseGlobals(request, reply);
      return fx::kErrNone;
    case fx::Command::DefineParams:
      return fraywick::registerParams(request, reply);
    case fx::Command::Render:
      return fraywick::renderFrame(request, reply, params, output);
    default:  // the two refresh commands
      fraywick::refreshControls(request, reply, params);
      return fx::kErrNone;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) fx::Err EffectMain(fx::CommandId command,
                                                                     fx::HostRequest *request,
                                                                     fx::HostReply *reply,
                                                                     fx::ParamDef **params,
                                                                     fx::Raster *output) {
  // Nothing may unwind into the host. The only exceptions the standard
  // library can raise on these paths are allocation failures, hence code 4;
  // the refresh commands answer 0 whatever happened.
  try {
    return routeCommand(command, request, reply, params, output);
  } catch (...) {
    return isRefresh(command) ? fx::kErrNone : fx::kErrOutOfMemory;
  }
}
