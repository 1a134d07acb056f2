// A parameter name as it may enter the host's 32-byte `name` field.
#pragma once

#include <cstddef>

#include "host/records.h"

namespace fraywick {

// The longest name the field holds before its terminating NUL.
inline constexpr std::size_t kMaxNameBytes = fx::kParamNameSize - 1;

// Copies `text` into `out`, NUL-terminated. A translation longer than 31
// bytes is cut at the last UTF-8 character boundary at or before byte 31, so
// no character is split; a null text becomes the empty name. Reads at most
// 32 bytes of `text`.
void fitName(const char *text, char (&out)[fx::kParamNameSize]);

}  // namespace fraywick
