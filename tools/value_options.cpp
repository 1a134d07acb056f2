/*
 * Turns option texts into checked numbers, throwing a usage Failure for whatever does not fit. The
 * whole text has to be consumed, so trailing characters are refused and not ignored.
 */
#include "tools/value_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "tools/tool_error.h"

namespace fwtool {
namespace {

// from_chars skips no blanks and takes no plus sign, and it reports values too large for 64 bits
// through ec. The test on ptr refuses leftovers such as the x in 12x.
bool wholeNumber(const std::string &text, std::int64_t &out) {
  const char *first = text.data();
  const char *last = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, out);
  return !text.empty() && ec == std::errc() && ptr == last;
}

}  // namespace

std::int64_t parseWhole(const std::string &text, const std::string &option, std::int64_t low,
                        std::int64_t high) {
  std::int64_t value = 0;
  if (!wholeNumber(text, value) || value < low || value > high) {
    throw Failure(kExitUsage, option + " '" + text + "': expected a whole number from " +
                                  std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

double parseDecimal(const std::string &text, const std::string &option) {
  char *end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // An empty text needs its own test, since strtod then stops at the start, which is also the end.
  // isfinite refuses inf and nan as well as 1e999, which overflows to infinity.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
    throw Failure(kExitUsage, option + " '" + text + "': expected a number, e.g. 2.5");
  }
  return value;
}

Size parseSize(const std::string &text, const std::string &option) {
  const std::size_t x = text.find_first_of("xX");
  std::int64_t w = 0;
  std::int64_t h = 0;
  // Splits at the first x, so 640x360x2 fails on its second half, 360x2, and x360 on its empty
  // first half. The limits are tested in 64 bits, before the values are narrowed.
  if (x == std::string::npos || !wholeNumber(text.substr(0, x), w) ||
      !wholeNumber(text.substr(x + 1), h) || w < 1 || h < 1 || w > kMaxSampleSide ||
      h > kMaxSampleSide) {
    throw Failure(kExitUsage, option + " '" + text + "': expected WIDTHxHEIGHT, e.g. 640x360, " +
                                  "each side 1 to " + std::to_string(kMaxSampleSide));
  }
  return {static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

int parseResolution(const std::string &text) {
  // Matched as exact text, so 2/4 is refused. The two arrays run in parallel and must stay the
  // same length and order.
  const char *choices[] = {"1", "1/1", "1/2", "1/3", "1/4"};
  const int divisors[] = {1, 1, 2, 3, 4};
  for (std::size_t i = 0; i < std::size(choices); ++i) {
    if (text == choices[i]) {
      return divisors[i];
    }
  }
  throw Failure(kExitUsage, "--resolution '" + text + "': expected 1 (full), 1/2, 1/3 or 1/4");
}

}  // namespace fwtool
