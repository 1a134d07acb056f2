#include "params/register_params.h"

#include <cstring>

#include "host/services.h"
#include "params/field_write.h"
#include "params/param_index.h"
#include "params/param_name.h"
#include "params/registration_table.h"
#include "shell/global_data.h"

namespace fraywick {
namespace {

// Steps 3 and 4 of a registration: the name, then the choices or label text.
// A null text from the table becomes the empty name rather than reaching the
// host's copyText as null; a null choices or label text is stored as given.
void writeTexts(const fx::HostRequest &request, void *table, const Registration &row,
                fx::ParamDef &def) {
  if (row.nameString != kNoString) {
    char name[fx::kParamNameSize] = {};
    fitName(request.getString(table, row.nameString, 0, 0), name);
    request.utils->copyText(def.name, name);
  }
  if (row.textPointerString != kNoString) {
    storeTextPointer(def, request.getString(table, row.textPointerString, 0, 0));
  }
}

// All 176 bytes, padding and the parts of the union no kind uses included.
void clearRecord(fx::ParamDef &def) {
  std::memset(static_cast<void *>(&def), 0, sizeof def);
}

}  // namespace

fx::Err registerParams(fx::HostRequest *request, fx::HostReply *reply) {
  if (request == nullptr || reply == nullptr || request->utils == nullptr) {
    return fx::kErrMissingRecord;
  }
  const GlobalData *globals = globalDataOf(request->globalData);
  if (globals == nullptr) return fx::kErrNoGlobalData;

  // One record, reused: whatever a row does not write is carried over.
  fx::ParamDef def{};
  clearRecord(def);
  for (const Registration &row : kRegistrations) {
    if (row.clearFirst) clearRecord(def);
    for (const FieldWrite &write : row.writes) applyWrite(def, write);
    writeTexts(*request, globals->stringTable, row, def);
    const fx::Err err = request->addParam(request->effectRef, -1, &def);
    if (err != fx::kErrNone) return err;
  }
  reply->numParams = kParamCount;
  return fx::kErrNone;
}

}  // namespace fraywick
