// Command 4: register the fifteen parameter definitions.
#pragma once

#include "host/records.h"

namespace fraywick {

fx::Err registerParams(fx::HostRequest *request, fx::HostReply *reply);

}  // namespace fraywick
