/*
 * Turns the texts of --frames and --shard into checked numbers and picks the frames one shard has
 * to render. The parsers throw on bad input, so selectFrames can rely on a count of at least 1 and
 * an index within it.
 */
#include "tools/frame_range.h"

#include <charconv>

#include "tools/tool_error.h"

namespace fwtool {
namespace {

// A whole decimal number without sign, within 0..999999999.
bool parseCount(const std::string &text, std::size_t begin, std::size_t end, std::int64_t &out) {
  // Nine digits at most keeps later sums far inside 64 bits. The empty case refuses '5-' and '-5'.
  if (begin >= end || end - begin > 9) {
    return false;
  }
  const char *first = text.data() + begin;
  const char *last = text.data() + end;
  const auto [ptr, ec] = std::from_chars(first, last, out);
  // from_chars stops at the first character that does not fit, so the pointer test refuses '12x'.
  // It also accepts a minus sign, so '-5' needs the test for negative values.
  return ec == std::errc() && ptr == last && out >= 0;
}

}  // namespace

FrameRange parseFrameRange(const std::string &text) {
  const std::string expected =
      "--frames '" + text + "': expected FIRST-LAST or one frame, e.g. 1-120";
  FrameRange range;
  const std::size_t dash = text.find('-');
  if (dash == std::string::npos) {
    if (!parseCount(text, 0, text.size(), range.first)) {
      throw Failure(kExitUsage, expected);
    }
    range.last = range.first;
    return range;
  }
  if (!parseCount(text, 0, dash, range.first) ||
      !parseCount(text, dash + 1, text.size(), range.last)) {
    throw Failure(kExitUsage, expected);
  }
  // Needs its own test: '5-3' has a count of -1, which would pass the limit below.
  if (range.last < range.first) {
    throw Failure(kExitUsage, "--frames '" + text + "': the last frame comes before the first");
  }
  if (range.count() > kMaxFrames) {
    throw Failure(kExitUsage, "--frames '" + text + "': more than " + std::to_string(kMaxFrames) +
                                  " frames; split the job with --shard");
  }
  return range;
}

Shard parseShard(const std::string &text) {
  Shard shard;
  const std::size_t slash = text.find('/');
  // The missing slash is tested first, because the calls after it use its position.
  if (slash == std::string::npos || !parseCount(text, 0, slash, shard.index) ||
      !parseCount(text, slash + 1, text.size(), shard.count) || shard.count < 1 ||
      shard.index < 1 || shard.index > shard.count) {
    throw Failure(
        kExitUsage,
        "--shard '" + text + "': expected I/N with 1 <= I <= N, e.g. 2/4 for the second of four");
  }
  return shard;
}

std::vector<std::int64_t> selectFrames(const FrameRange &range, const Shard &shard) {
  std::vector<std::int64_t> frames;
  // Range 11-20 with shard 2/4 takes positions 2, 6 and 10, which are frames 12, 16 and 20. Shards
  // 1 to N together cover each frame once; an index beyond the range gives an empty list.
  for (std::int64_t position = shard.index; position <= range.count(); position += shard.count) {
    frames.push_back(range.first + position - 1);
  }
  return frames;
}

}  // namespace fwtool
