// Parsers for the tool's own option values (sizes, proxy resolution, counts),
// each throwing Failure (usage) that names the option and the expected form.
#pragma once

#include <cstdint>
#include <string>

namespace fwtool {

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
};

inline constexpr std::int32_t kMaxSampleSide = 16384;

// "640x360"; each side 1..kMaxSampleSide.
Size parseSize(const std::string &text, const std::string &option);
// "1/2" -> 2; "1", "1/1" -> 1; up to 1/4.
int parseResolution(const std::string &text);
// A whole number within [low, high].
std::int64_t parseWhole(const std::string &text, const std::string &option, std::int64_t low,
                        std::int64_t high);
// A finite decimal number.
double parseDecimal(const std::string &text, const std::string &option);

}  // namespace fwtool
