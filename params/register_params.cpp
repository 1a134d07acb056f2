#include "params/register_params.h"

namespace fraywick {

// Placeholder until the parameter set lands.
fx::Err registerParams(fx::HostRequest *, fx::HostReply *) {
  return 0;
}

}  // namespace fraywick
