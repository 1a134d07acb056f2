#include "params/refresh_controls.h"

namespace fraywick {

// Placeholder until the control refresh lands.
void refreshControls(fx::HostRequest *, fx::HostReply *, fx::ParamDef **) {}

}  // namespace fraywick
