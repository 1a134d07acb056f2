#include "refhost/thread_pool.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace refhost {
namespace {

// One arena per requested worker count, created on first use and kept for the
// life of the process so that no render starts threads. The table is never
// destroyed: tearing arenas down during static destruction races the TBB
// runtime's own shutdown.
tbb::task_arena &arenaFor(int workers) {
  static std::mutex *const lock = new std::mutex;
  static auto *const arenas = new std::map<int, std::unique_ptr<tbb::task_arena>>;
  const std::lock_guard<std::mutex> guard(*lock);
  auto &slot = (*arenas)[workers];
  if (!slot) {
    slot = std::make_unique<tbb::task_arena>(workers);
    slot->initialize();
  }
  return *slot;
}

}  // namespace

int resolveThreadCount(int threads) {
  if (threads <= 0) {
    return std::max(1, tbb::info::default_concurrency());
  }
  return threads;
}

void parallelBlocks(int threads, std::int64_t count, std::int64_t grain,
                    const std::function<void(std::int64_t begin, std::int64_t end)> &body) {
  if (count <= 0) {
    return;
  }
  grain = std::max<std::int64_t>(grain, 1);
  const std::int64_t blocks = (count - 1) / grain + 1;
  const int workers = resolveThreadCount(threads);
  if (workers == 1 || blocks == 1) {
    for (std::int64_t b = 0; b < blocks; ++b) {
      body(b * grain, std::min(count, (b + 1) * grain));
    }
    return;
  }
  // Fixed block boundaries, whatever the worker count, so that results that
  // depend on the split are the same for every count.
  arenaFor(workers).execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::int64_t>(0, blocks, 1),
        [&](const tbb::blocked_range<std::int64_t> &range) {
          for (std::int64_t b = range.begin(); b < range.end(); ++b) {
            body(b * grain, std::min(count, (b + 1) * grain));
          }
        },
        tbb::simple_partitioner());
  });
}

}  // namespace refhost
