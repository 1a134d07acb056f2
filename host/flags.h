// Flag bits and fixed interface constants exchanged with the host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fx {

// HostReply.flags, always set by OR.
inline constexpr std::uint32_t kReplyFlagShowMessage = 0x100;  // message holds a failure text
inline constexpr std::uint32_t kReplyFlagUiUpdated = 0x20000;  // updateParamUi has run

// ParamDef.uiFlags.
inline constexpr std::uint32_t kUiFlagDisabled = 0x20;

// ParamDef.paramFlags. The host gives them their meaning; the reference host
// sends a control refresh after a change to a parameter carrying 0x40.
inline constexpr std::uint32_t kParamFlag20 = 0x20;
inline constexpr std::uint32_t kParamFlagRefreshOnChange = 0x40;

// createStringTable's tag argument.
inline constexpr std::int32_t kStringTableTag = 4185;

// getHostCallback arguments that fetch the border pass.
inline constexpr std::int32_t kBorderPassCallbackId = 1;
inline constexpr std::int32_t kBorderPassCallbackFlags = -2;

// Border pass modes (character codes).
inline constexpr std::int32_t kBorderModeOutline = 111;  // 'o'
inline constexpr std::int32_t kBorderModeAlpha = 97;     // 'a'

// The parameter-utilities suite.
inline constexpr const char *kParamUtilsSuiteName = "Quon Param Utils Suite";
inline constexpr std::int32_t kParamUtilsSuiteVersion = 2;

// HostReply.message capacity, terminating NUL included.
inline constexpr std::size_t kMessageCapacity = 256;

}  // namespace fx
