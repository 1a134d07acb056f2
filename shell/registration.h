// The registration property list the module carries in its ".fxres" section,
// read by a host from the file before it loads the module.
#pragma once

#include <cstdint>
#include <span>

namespace fraywick {

// The bytes of the ".fxres" section: the resource container holding the
// property list.
std::span<const std::uint8_t> registrationBytes();

}  // namespace fraywick
