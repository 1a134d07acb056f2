// Progress of a sequence on standard error: a bar redrawn in place on a
// terminal, one plain line per frame otherwise, nothing when quiet.
// Safe to call from several worker threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace fwtool {

enum class ProgressStyle { Quiet, Lines, Bar };

// Bar when standard error is a terminal, Lines otherwise, Quiet if asked.
ProgressStyle chooseProgressStyle(bool quiet);

class Progress {
 public:
  Progress(ProgressStyle style, std::int64_t total);
  // One frame written to `path`.
  void frameDone(std::int64_t frame, const std::string &path);
  // A one-line message that must not be torn by the bar (notices).
  void note(const std::string &line);
  // Ends the bar's line. Called once, after the last frame.
  void finish();

  std::int64_t done() const;

 private:
  void drawBar();  // with mutex_ held

  ProgressStyle style_;
  std::int64_t total_;
  std::int64_t done_ = 0;
  bool barShown_ = false;
  std::chrono::steady_clock::time_point start_;
  mutable std::mutex mutex_;
};

}  // namespace fwtool
