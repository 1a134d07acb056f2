// The parameters the extreme-value check looks up by name: the values a
// host is known to store beyond their slider ranges.
#pragma once

#include <string>
#include <vector>

namespace fwvalidate {

// Every name the check uses, the "Cycle Evolution" switch included. A module
// that lacks a name skips its cases.
std::vector<std::string> extremeParameterNames();

}  // namespace fwvalidate
