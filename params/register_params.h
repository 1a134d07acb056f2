// Command 4: register the fifteen parameter definitions.
#pragma once

#include "host/records.h"

namespace fraywick {

// Returns 0 after fifteen addParam calls and numParams 16, or the first
// non-zero addParam code at once (numParams untouched). Without global data
// (a null request globalData or a handle without a block) nothing is
// registered, no host service is called, and the answer is
// fx::kErrNoGlobalData; a null request, reply or utility table gives
// fx::kErrMissingRecord. A name the string table lacks (getString null) is
// registered empty; a translated name longer than 31 bytes is cut at a
// UTF-8 character boundary so it fits the 32-byte field.
fx::Err registerParams(fx::HostRequest *request, fx::HostReply *reply);

}  // namespace fraywick
