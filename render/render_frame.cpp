#include "render/render_frame.h"

namespace fraywick {

// Placeholder until the render pass lands.
fx::Err renderFrame(fx::HostRequest *, fx::HostReply *, fx::ParamDef **, fx::Raster *) {
  return 0;
}

}  // namespace fraywick
