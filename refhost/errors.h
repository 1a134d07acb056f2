// Error codes of the reference host's own services. Negative, so they never
// collide with the module's codes (4, 516, 517).
#pragma once

#include "host/types.h"

namespace refhost {

inline constexpr fx::Err kHostErrBadArgument = -1;      // a null or malformed record
inline constexpr fx::Err kHostErrSizeMismatch = -2;     // rasters of incompatible sizes
inline constexpr fx::Err kHostErrBadMode = -3;          // a border pass mode it does not know
inline constexpr fx::Err kHostErrUnknownCallback = -4;  // getHostCallback for an id it lacks
inline constexpr fx::Err kHostErrOutOfMemory = -5;
inline constexpr fx::Err kHostErrParamIndex = -6;     // addParam beyond the parameter table
inline constexpr fx::Err kHostErrCancelled = -7;      // the user stopped the render
inline constexpr fx::Err kHostErrNoSuite = -8;        // acquireSuite for a suite it lacks
inline constexpr fx::Err kHostErrStringTable = -9;    // a descriptor or catalog it refused
inline constexpr fx::Err kHostErrSessionState = -10;  // a session call out of order
inline constexpr fx::Err kHostErrVersion = -11;       // Startup's version differs from the list

}  // namespace refhost
