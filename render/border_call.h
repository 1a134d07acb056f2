// The host's border pass and the resolution ratio that scales its radius.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace fraywick {

// num / den as doubles. A denominator of 0 describes no scale at all; it is
// taken as full resolution (1.0) rather than letting an infinite or NaN ratio
// reach the radius.
double scaleRatio(std::int32_t num, std::uint32_t den);

// scaleRatio of the request's horizontal resolution scale.
double resolutionScaleRatio(const fx::HostRequest &request);

// Fetches the border pass (callback id 1, flags -2) and runs it on output.
// Returns the host's code unchanged.
fx::Err runBorderPass(fx::HostRequest *request, fx::HostReply *reply, double radius,
                      fx::BorderProgress *progress, std::int32_t mode, fx::Raster *output);

}  // namespace fraywick
