// Commands 13 and 14: keep the enabled state of dependent controls in step.
#pragma once

#include "host/records.h"

namespace fraywick {

void refreshControls(fx::HostRequest *request, fx::HostReply *reply, fx::ParamDef **params);

}  // namespace fraywick
