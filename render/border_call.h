// The host's border pass and the resolution ratio that scales its radius.
#pragma once

#include <cstdint>

#include "host/records.h"

namespace fraywick {

// num / den as doubles, with IEEE results for a zero denominator: +-infinity,
// or NaN for 0/0. An infinite radius still runs the border pass (the host
// bounds it); a NaN radius fails the strict r > 0 test, so no pass runs.
double scaleRatio(std::int32_t num, std::uint32_t den);

// scaleRatio of the request's horizontal resolution scale.
double resolutionScaleRatio(const fx::HostRequest &request);

// Fetches the border pass (callback id 1, flags -2) and runs it on output.
// Returns the host's code unchanged.
fx::Err runBorderPass(fx::HostRequest *request, fx::HostReply *reply, double radius,
                      fx::BorderProgress *progress, std::int32_t mode, fx::Raster *output);

}  // namespace fraywick
