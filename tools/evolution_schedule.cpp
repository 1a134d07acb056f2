#include "tools/evolution_schedule.h"

#include <cmath>
#include <limits>

#include "tools/tool_error.h"

namespace fwtool {
namespace {

constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Rounds num / den to nearest, halves away from zero; den > 0.
std::int64_t roundedQuotient(std::int64_t num, std::int64_t den) {
  return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

}  // namespace

std::int32_t evolutionAt(const EvolutionSchedule &schedule, std::int64_t frame) {
  if (schedule.loopFrames > 0) {
    // The frame numbers and revolutions the options accept keep these
    // products far inside 64 bits (below 2^31 * 2^30).
    const std::int64_t total = schedule.loopRevolutions * kFixedRevolution;
    std::int64_t value = schedule.base + roundedQuotient(frame * total, schedule.loopFrames);
    if (value < kMin32 || value > kMax32) {
      value %= total;  // a whole number of cycles away: the same lattice
    }
    return static_cast<std::int32_t>(value);
  }
  const double offset = static_cast<double>(frame) * schedule.speedDegrees * 65536.0;
  const double value = static_cast<double>(schedule.base) + std::round(offset);
  if (!(value >= static_cast<double>(kMin32) && value <= static_cast<double>(kMax32))) {
    throw Failure(kExitUsage, "--evolution-speed: frame " + std::to_string(frame) +
                                  " would reach an Evolution beyond +-32767 degrees; lower the "
                                  "speed or use --loop");
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace fwtool
