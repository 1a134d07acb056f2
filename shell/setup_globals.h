// Command 1: make the string table and the global data.
#pragma once

#include "host/records.h"

namespace fraywick {

// Expects request, reply and request->utils to be present (EffectMain checks).
fx::Err setupGlobals(fx::HostRequest *request, fx::HostReply *reply);

}  // namespace fraywick
