// The host's text services: printf-like formatting where "%ld" takes an
// int32_t, and copying, both bounded by the destination's capacity.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace refhost {

// The capacity of a destination whose size the host does not know: the
// interface has the caller guarantee that the whole text fits.
inline constexpr std::size_t kUnboundedText = std::numeric_limits<std::size_t>::max();

// Writes `format` into `buffer` with each "%ld" replaced by the next int32_t
// argument and "%%" by "%"; any other conversion is written as it stands.
// At most capacity - 1 characters and a NUL are written. Returns the number
// of characters written, NUL excluded. A null buffer or zero capacity writes
// nothing; a null format writes an empty text.
std::int32_t formatTextV(char *buffer, std::size_t capacity, const char *format, va_list args);

// Copies src (null = empty) into dst within the same bound; returns dst.
char *copyTextBounded(char *dst, std::size_t capacity, const char *src);

// The conversions of a format in order, "%%" left out: "%ld" gives "ld",
// "%d" gives "d", a final lone "%" gives "". Two texts that give the same
// list consume the same arguments.
std::vector<std::string> formatConversions(std::string_view format);

}  // namespace refhost
