// The module's version, reported by Startup and carried in the registration
// properties; both read it from here so they cannot drift apart.
#pragma once

#include <cstdint>

namespace fraywick {

inline constexpr std::uint32_t kModuleVersion = 0x80E00;

}  // namespace fraywick
