// Renders the frames of a sequence in parallel: one session per worker over
// the one loaded module, each frame written whole or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "refhost/image.h"
#include "refhost/module.h"
#include "refhost/session.h"
#include "tools/controls.h"
#include "tools/evolution_schedule.h"
#include "tools/frame_pattern.h"
#include "tools/progress.h"

namespace fwtool {

struct RenderJob {
  const refhost::Module *module = nullptr;
  ControlOptions controls;
  bool loop = false;  // also turn Cycle Evolution on
  EvolutionSchedule schedule;
  std::vector<std::int64_t> frames;
  const refhost::Image *still = nullptr;      // the input of every frame, or
  std::optional<FramePattern> inputPattern;   // one input file per frame
  std::optional<FramePattern> outputPattern;  // always set
  int threads = 0;                            // 0 = all cores
  int resolutionDivisor = 1;
  Progress *progress = nullptr;
  std::function<void(const std::string &)> notice;  // input conversion notices
};

// The sessions a job will use, each started with the controls applied.
// Done before any file is written, so a bad value writes nothing.
std::vector<std::unique_ptr<refhost::Session>> prepareSessions(const RenderJob &job);

// Runs the job; throws the first Failure a frame met (after the frames in
// flight have finished), or Failure (interrupted) after Ctrl-C.
void runRenderJob(const RenderJob &job, std::vector<std::unique_ptr<refhost::Session>> &sessions);

// Workers for `frames` frames with `threads` cores in all, and the cores each
// worker's session uses for its own pixel iteration.
struct WorkerSplit {
  int workers = 1;
  int threadsPerWorker = 1;
};
WorkerSplit splitWorkers(std::size_t frames, int threads);

}  // namespace fwtool
