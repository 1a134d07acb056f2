// Frame ranges ("1-120" or a single "7") and shards ("2/4": every fourth
// position of the range, starting at the second).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fwtool {

struct FrameRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t count() const { return last - first + 1; }
};

struct Shard {
  std::int64_t index = 1;  // 1-based
  std::int64_t count = 1;
};

// Both throw Failure (usage) naming the option and the expected form.
FrameRange parseFrameRange(const std::string &text);
Shard parseShard(const std::string &text);

// The frame numbers at positions index, index + count, ... of the range,
// positions counted from 1.
std::vector<std::int64_t> selectFrames(const FrameRange &range, const Shard &shard);

// The largest range accepted, so that a typo cannot start a job of billions.
inline constexpr std::int64_t kMaxFrames = 10'000'000;

}  // namespace fwtool
