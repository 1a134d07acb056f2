// Persistent worker arenas shared by the host's parallel services, so a render
// never starts threads of its own.
#pragma once

#include <cstdint>
#include <functional>

namespace refhost {

// The number of workers a request for `threads` means: 0 = all cores, else
// threads itself (at least 1).
int resolveThreadCount(int threads);

// Runs body(begin, end) over [0, count) split into blocks of at most `grain`
// indices, on a cached arena of resolveThreadCount(threads) workers. With one
// worker (or a single block) it runs serially on the calling thread, in order.
// An exception from body reaches the caller once the running blocks are done;
// blocks not yet started may then never run.
void parallelBlocks(int threads, std::int64_t count, std::int64_t grain,
                    const std::function<void(std::int64_t begin, std::int64_t end)> &body);

}  // namespace refhost
