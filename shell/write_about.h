// Command 0: write the about text into the reply message.
#pragma once

#include "host/records.h"

namespace fraywick {

// Expects request, reply and request->utils to be present (EffectMain checks).
// Without global data there is no string table to ask, so nothing is written.
fx::Err writeAbout(fx::HostRequest *request, fx::HostReply *reply);

}  // namespace fraywick
