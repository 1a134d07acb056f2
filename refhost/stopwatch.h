// Wall time of a stretch of work, for the render's phases and the tool's
// frame timings.
#pragma once

#include <chrono>

namespace refhost {

using StopwatchStart = std::chrono::steady_clock::time_point;

inline StopwatchStart stopwatchStart() {
  return std::chrono::steady_clock::now();
}

// Milliseconds since `start`.
inline double msSince(StopwatchStart start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace refhost
