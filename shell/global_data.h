// The module's global data: the block behind the handle made at Startup and
// handed back by the host in HostRequest.globalData with every command.
#pragma once

#include "host/types.h"

namespace fraywick {

struct GlobalData {
  void *stringTable = nullptr;  // the host's reference to the module's string table
};
static_assert(sizeof(GlobalData) == 8);

// The block behind a global-data handle, or null when the handle or its
// block is missing (a command before Startup, after a failed Startup or
// after Shutdown).
inline GlobalData *globalDataOf(fx::Handle handle) {
  return handle == nullptr ? nullptr : static_cast<GlobalData *>(*handle);
}

}  // namespace fraywick
