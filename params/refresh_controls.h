// Commands 13 and 14: keep the enabled state of dependent controls in step.
#pragma once

#include "host/records.h"

namespace fraywick {

// Sends the host's definitions of Edge Color and Cycle (in Revolutions)
// back with the control state the current Edge Type and Cycle Evolution
// call for, through the parameter-utilities suite obtained for this command
// and given back before returning. Without global data the fixed fallback
// texts report suite failures. A null parameter array, or a null entry among
// those read or copied, leaves the controls as they are; the suite is still
// given back.
void refreshControls(fx::HostRequest *request, fx::HostReply *reply, fx::ParamDef **params);

}  // namespace fraywick
