// Placeholder entry point until the shell lands.
#include "host/records.h"

extern "C" __attribute__((visibility("default"))) fx::Err EffectMain(
    std::uint32_t, fx::HostRequest *, fx::HostReply *, fx::ParamDef **, fx::Raster *) {
  return 0;
}
