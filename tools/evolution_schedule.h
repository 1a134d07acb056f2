// The Evolution angle of each frame of a sequence, as a signed 16.16 number
// of degrees: a constant speed, or a loop whose frame N is one whole cycle
// past frame 0.
#pragma once

#include <cstdint>

namespace fwtool {

inline constexpr std::int64_t kFixedOne = 65536;
inline constexpr std::int64_t kFixedRevolution = 360 * kFixedOne;  // 23592960

struct EvolutionSchedule {
  std::int32_t base = 0;             // frame 0, 16.16 degrees
  double speedDegrees = 0;           // per frame, when not looping
  std::int64_t loopFrames = 0;       // > 0: loop over this many frames
  std::int64_t loopRevolutions = 1;  // the cycle the loop spans
};

// Frame f gets base + f * speed, rounded to the nearest 1/65536 degree; in a
// loop over N frames of R revolutions, base + round(f * R * 23592960 / N), so
// frame N is exactly one cycle on. A loop frame beyond the 32-bit range is
// brought back by whole cycles (the same picture). Throws Failure (usage) when
// a speed takes Evolution beyond what 16.16 can hold.
std::int32_t evolutionAt(const EvolutionSchedule &schedule, std::int64_t frame);

}  // namespace fwtool
