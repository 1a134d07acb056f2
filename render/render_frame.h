// Command 11: render one frame.
#pragma once

#include "host/records.h"

namespace fraywick {

fx::Err renderFrame(fx::HostRequest *request, fx::HostReply *reply, fx::ParamDef **params,
                    fx::Raster *output);

}  // namespace fraywick
