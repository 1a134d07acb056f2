/*
 * Spreads the frames of a job over worker threads, each with a session of its own. prepareSessions
 * settles the number of workers and sets up their sessions; runRenderJob then gives every session
 * to one worker, which takes frame after frame from a shared counter until the list ends, a frame
 * fails or Ctrl-C is seen. The first failure is kept in SharedState and thrown again on the
 * calling thread once the workers have been joined.
 */
#include "tools/render_job.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "refhost/param_model.h"
#include "refhost/thread_pool.h"
#include "tools/image_files.h"
#include "tools/interrupt.h"
#include "tools/module_setup.h"
#include "tools/tool_error.h"

namespace fwtool {
namespace {

struct SharedState {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::optional<Failure> failure;

  // Keeps only the first failure; later ones from frames still in flight are dropped. Setting stop
  // keeps workers from taking new frames but does not cut short one already being rendered.
  void fail(const Failure &f) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!failure) {
      failure = f;
    }
    stop = true;
  }
};

// Changes the session's parameters before rendering, so two threads must not share a session.
void renderOne(const RenderJob &job, refhost::Session &session, std::int64_t frame) {
  refhost::Image loaded;
  const refhost::Image *input = job.still;
  if (input == nullptr) {
    loaded = loadImage(job.inputPattern->path(frame), job.notice);
    // Points at the local image, which therefore has to live until the render is done.
    input = &loaded;
  }
  const std::int32_t evolution = evolutionAt(job.schedule, frame);
  const std::int32_t index = paramIndex(session, kEvolutionParam);
  changeOrFail(session, "Evolution of frame " + std::to_string(frame), [&](refhost::ParamModel &m) {
    m.setRaw(index, evolution);
    return std::string();
  });
  refhost::Image output;
  refhost::RenderOptions options;
  options.resolutionDivisor = job.resolutionDivisor;
  const refhost::Result result = session.render(*input, output, options);
  if (!result.ok()) {
    throw Failure(kExitRender, "frame " + std::to_string(frame) + ": the render failed (code " +
                                   std::to_string(result.code) + ")" +
                                   (result.message.empty() ? "" : ": " + result.message));
  }
  const std::string path = job.outputPattern->path(frame);
  saveImage(path, output);
  // Counted only after saveImage has returned, so done() is the number of frames written.
  job.progress->frameDone(frame, path);
}

// Also the body of a std::thread, where an escaping exception would terminate the program; hence
// the failures are stored instead. The specific handlers must stay ahead of std::exception, which
// would otherwise catch them and lose the exit code of a Failure.
void work(const RenderJob &job, refhost::Session &session, SharedState &shared) {
  try {
    while (!shared.stop && !interruptRequested()) {
      // The atomic increment gives each index to one worker only. The counter may run past the
      // end, once for each worker that finds the list used up.
      const std::size_t k = shared.next++;
      if (k >= job.frames.size()) {
        break;
      }
      renderOne(job, session, job.frames[k]);
    }
  } catch (const Failure &f) {
    shared.fail(f);
  } catch (const std::bad_alloc &) {
    shared.fail(Failure(kExitRender, "out of memory; try fewer --threads or smaller frames"));
  } catch (const std::exception &e) {
    shared.fail(Failure(kExitRender, e.what()));
  }
}

}  // namespace

WorkerSplit splitWorkers(std::size_t frames, int threads) {
  const int cores = refhost::resolveThreadCount(threads);
  WorkerSplit split;
  // More frame workers than the machine has cores only costs memory.
  const int hardware = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // At least one worker even for an empty list, which also keeps the division below from dividing
  // by zero. On an 8-core machine, 8 threads and 3 frames give 3 workers with 8 / 3 = 2 threads
  // each, while 100 frames give 8 workers with 1 each.
  split.workers = static_cast<int>(std::min<std::size_t>(
      std::max<std::size_t>(frames, 1), static_cast<std::size_t>(std::min(cores, hardware))));
  split.threadsPerWorker = std::max(1, cores / split.workers);
  return split;
}

std::vector<std::unique_ptr<refhost::Session>> prepareSessions(const RenderJob &job) {
  const WorkerSplit split = splitWorkers(job.frames.size(), job.threads);
  std::vector<std::unique_ptr<refhost::Session>> sessions;
  for (int i = 0; i < split.workers; ++i) {
    sessions.push_back(startSession(*job.module, split.threadsPerWorker));
    applyControls(*sessions.back(), job.controls);
    // Comes after the controls, so --loop has the last word on this checkbox.
    if (job.loop) {
      const std::int32_t index = paramIndex(*sessions.back(), kCycleParam);
      changeOrFail(*sessions.back(), "--loop",
                   [&](refhost::ParamModel &m) { return m.setCheckbox(index, true); });
    }
  }
  return sessions;
}

void runRenderJob(const RenderJob &job, std::vector<std::unique_ptr<refhost::Session>> &sessions) {
  SharedState shared;
  if (sessions.size() == 1) {
    work(job, *sessions.front(), shared);
  } else {
    std::vector<std::thread> workers;
    for (auto &session : sessions) {
      workers.emplace_back([&job, &shared, s = session.get()] { work(job, *s, shared); });
    }
    for (std::thread &worker : workers) {
      worker.join();
    }
  }
  job.progress->finish();
  // Read without the mutex, since no worker is running any more. A failure takes precedence over
  // an interrupt.
  if (shared.failure) {
    throw *shared.failure;
  }
  // A Ctrl-C that arrives when all frames are already written does not count as an interruption.
  if (interruptRequested() && job.progress->done() < static_cast<std::int64_t>(job.frames.size())) {
    throw Failure(
        kExitInterrupted,
        "interrupted: " + std::to_string(job.progress->done()) + " of " +
            std::to_string(job.frames.size()) +
            " frames written, each complete; run the rest again with --frames or --shard");
  }
}

}  // namespace fwtool
