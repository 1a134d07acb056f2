#include "shell/setup_globals.h"

#include <new>

#include "host/flags.h"
#include "host/services.h"
#include "shell/global_data.h"
#include "shell/string_table.h"
#include "shell/version.h"

namespace fraywick {
namespace {

// Releases whatever table createStringTable left behind, then tells the user.
// The text is fixed: the string table may not exist on this path.
fx::Err failStartup(fx::HostRequest *request, fx::HostReply *reply, void *tableRef, fx::Err code) {
  if (tableRef != nullptr) request->disposeStringTable(&tableRef);
  reply->flags |= fx::kReplyFlagShowMessage;
  request->utils->copyText(reply->message, "Fraywick could not be initialized.");
  return code;
}

}  // namespace

fx::Err setupGlobals(fx::HostRequest *request, fx::HostReply *reply) {
  void *tableRef = stringTableDescriptor();
  const fx::Err err = request->createStringTable(&tableRef, fx::kStringTableTag);
  if (err != fx::kErrNone) return failStartup(request, reply, tableRef, err);

  const fx::Handle handle = request->utils->newHandle(sizeof(GlobalData));
  if (handle == nullptr) return failStartup(request, reply, tableRef, fx::kErrOutOfMemory);
  if (*handle == nullptr) {
    // A handle without a block holds nothing; treat it as no memory and give
    // the handle back rather than write through null.
    request->utils->disposeHandle(handle);
    return failStartup(request, reply, tableRef, fx::kErrOutOfMemory);
  }

  GlobalData *globals = new (*handle) GlobalData{};  // stringTable starts at null
  globals->stringTable = tableRef;
  reply->globalData = handle;
  request->globalData = handle;
  reply->version = kModuleVersion;
  return fx::kErrNone;
}

}  // namespace fraywick
