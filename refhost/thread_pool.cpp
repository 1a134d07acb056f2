#include "refhost/thread_pool.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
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

struct Job {
  std::int64_t count = 0;
  std::int64_t grain = 0;
  const std::function<void(std::int64_t, std::int64_t)> *body = nullptr;
  std::atomic<std::int64_t> finished{0};
};

// How a block finds its job. Debian's oneTBB is not built for
// ThreadSanitizer, so whatever travels inside TBB's task objects looks
// unsynchronised to it. The tasks therefore carry nothing of ours but the
// numbers of their range: the high bits name a slot of this table, published
// and read with release/acquire, and the low bits the block.
constexpr int kSlotShift = 40;
constexpr int kSlots = 64;
constexpr std::int64_t kBlockMask = (std::int64_t{1} << kSlotShift) - 1;

std::array<std::atomic<Job *>, kSlots> &jobSlots() {
  static std::array<std::atomic<Job *>, kSlots> slots{};
  return slots;
}

int claimSlot(Job *job) {
  auto &slots = jobSlots();
  for (int i = 0; i < kSlots; ++i) {
    Job *expected = nullptr;
    if (slots[static_cast<std::size_t>(i)].compare_exchange_strong(
            expected, job, std::memory_order_acq_rel, std::memory_order_relaxed)) {
      return i;
    }
  }
  return -1;
}

void runBlocks(std::int64_t first, std::int64_t last) {
  const auto slot = static_cast<std::size_t>(first >> kSlotShift);
  Job *job = jobSlots()[slot].load(std::memory_order_acquire);
  // Counted on every way out, a throwing block included, so that the caller
  // sees this block's writes whether the job ends normally or not.
  struct Done {
    Job *job;
    std::int64_t blocks;
    ~Done() { job->finished.fetch_add(blocks, std::memory_order_release); }
  } done{job, last - first};
  const std::int64_t begin = first & kBlockMask;
  for (std::int64_t b = begin; b < begin + (last - first); ++b) {
    (*job->body)(b * job->grain, std::min(job->count, (b + 1) * job->grain));
  }
}

// What arena.execute runs. When the arena is busy with other callers the
// runtime may run it on one of its workers, so its fields are atomics: the
// hand-off is then visible to ThreadSanitizer too.
struct Launch {
  std::atomic<std::int64_t> first{0};
  std::atomic<std::int64_t> blocks{0};

  void operator()() const {
    const std::int64_t base = first.load(std::memory_order_acquire);
    const std::int64_t count = blocks.load(std::memory_order_acquire);
    tbb::parallel_for(
        tbb::blocked_range<std::int64_t>(base, base + count, 1),
        [](const tbb::blocked_range<std::int64_t> &range) {
          runBlocks(range.begin(), range.end());
        },
        tbb::simple_partitioner());
  }
};

void runSerially(std::int64_t count, std::int64_t grain, std::int64_t blocks,
                 const std::function<void(std::int64_t, std::int64_t)> &body) {
  for (std::int64_t b = 0; b < blocks; ++b) {
    body(b * grain, std::min(count, (b + 1) * grain));
  }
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
  if (workers == 1 || blocks == 1 || blocks > kBlockMask) {
    runSerially(count, grain, blocks, body);
    return;
  }
  Job job;
  job.count = count;
  job.grain = grain;
  job.body = &body;
  const int slot = claimSlot(&job);
  if (slot < 0) {
    // More simultaneous callers than slots: this one runs on its own thread.
    runSerially(count, grain, blocks, body);
    return;
  }
  // On every way out, an exception from a block included (the runtime waits
  // for the running blocks before it rethrows): take in what the blocks
  // wrote, then free the slot.
  struct Finish {
    Job &job;
    int slot;
    ~Finish() {
      (void)job.finished.load(std::memory_order_acquire);
      jobSlots()[static_cast<std::size_t>(slot)].store(nullptr, std::memory_order_release);
    }
  } finish{job, slot};
  // Fixed block boundaries, whatever the worker count, so that results that
  // depend on the split are the same for every count.
  Launch launch;
  launch.first.store(std::int64_t{slot} << kSlotShift, std::memory_order_release);
  launch.blocks.store(blocks, std::memory_order_release);
  arenaFor(workers).execute(launch);
}

}  // namespace refhost
