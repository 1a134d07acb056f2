#include "shell/release_globals.h"

#include "host/services.h"
#include "shell/global_data.h"

namespace fraywick {

fx::Err releaseGlobals(fx::HostRequest *request, fx::HostReply *reply) {
  const GlobalData *globals = globalDataOf(request->globalData);
  if (globals == nullptr) return fx::kErrNone;

  void *tableRef = globals->stringTable;
  request->disposeStringTable(&tableRef);
  // The host hands the same handle in both records on this command; the
  // reply's copy is cleared only when it actually leads to a block.
  if (GlobalData *replyGlobals = globalDataOf(reply->globalData)) {
    replyGlobals->stringTable = nullptr;
  }
  request->utils->disposeHandle(request->globalData);
  reply->globalData = nullptr;
  request->globalData = nullptr;
  return fx::kErrNone;
}

}  // namespace fraywick
