// Command numbers a host sends to EffectMain.
#pragma once

#include <cstdint>

namespace fx {

using CommandId = std::uint32_t;

namespace Command {
inline constexpr CommandId About = 0;
inline constexpr CommandId Startup = 1;
inline constexpr CommandId Shutdown = 3;
inline constexpr CommandId DefineParams = 4;
inline constexpr CommandId Render = 11;
inline constexpr CommandId RefreshParamUi = 13;
inline constexpr CommandId RefreshParamUiAlt = 14;
}  // namespace Command

}  // namespace fx
