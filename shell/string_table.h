// The localisable string table the module describes to the host at Startup.
#pragma once

#include "host/records.h"

namespace fraywick {

// The descriptor handed to createStringTable. It lives in static, writable,
// constant-initialised storage because the host is given its address; the
// module itself never writes into it.
fx::StringTableDescriptor *stringTableDescriptor();

}  // namespace fraywick
