// Command 3: release the string table and the global data.
#pragma once

#include "host/records.h"

namespace fraywick {

// Expects request, reply and request->utils to be present (EffectMain checks).
// Without global data there is nothing to release and nothing is touched.
fx::Err releaseGlobals(fx::HostRequest *request, fx::HostReply *reply);

}  // namespace fraywick
