/*
 * Reports finished frames and notices on standard error in one of three styles. Worker threads
 * call in through frameDone and note, and one mutex guards both the counter and the output, so
 * lines never mix. barShown_ records whether the cursor sits on an unfinished bar line, which note
 * must clear first and finish must end.
 */
#include "tools/progress.h"

#include <unistd.h>

#include <cstdio>

namespace fwtool {
namespace {

// Rounds to the nearest second before splitting, so 59.6 gives 1:00 and not 0:60. Minutes are not
// folded into hours: 3725 gives 62:05.
std::string clockText(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

ProgressStyle chooseProgressStyle(bool quiet) {
  if (quiet) {
    return ProgressStyle::Quiet;
  }
  return isatty(STDERR_FILENO) != 0 ? ProgressStyle::Bar : ProgressStyle::Lines;
}

Progress::Progress(ProgressStyle style, std::int64_t total)
    : style_(style), total_(total), start_(std::chrono::steady_clock::now()) {}

void Progress::frameDone(std::int64_t frame, const std::string &path) {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  if (style_ == ProgressStyle::Lines) {
    std::fprintf(stderr, "frame %lld done (%lld/%lld): %s\n", static_cast<long long>(frame),
                 static_cast<long long>(done_), static_cast<long long>(total_), path.c_str());
    std::fflush(stderr);
  } else if (style_ == ProgressStyle::Bar) {
    drawBar();
  }
}

void Progress::note(const std::string &line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (style_ == ProgressStyle::Quiet) {
    return;
  }
  if (barShown_) {
    // Return to column one and erase the bar, or the notice would be printed over it; the bar is
    // redrawn below the notice.
    std::fputs("\r\033[K", stderr);
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  if (barShown_) {
    drawBar();
  }
  std::fflush(stderr);
}

void Progress::finish() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (barShown_) {
    std::fputs("\n", stderr);
    std::fflush(stderr);
    barShown_ = false;
  }
}

std::int64_t Progress::done() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

// The mutex is not recursive, so this must not lock it again. done_ must not exceed total_, or the
// count of dashes turns negative.
void Progress::drawBar() {
  constexpr int kWidth = 30;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // With 5 of 20 frames done after 10 s this gives 0.5 fps, 30 s left and 5 * 30 / 20 = 7 filled
  // cells. The guards cover a zero elapsed time, no finished frame and an empty job.
  const double fps = elapsed > 0 ? static_cast<double>(done_) / elapsed : 0.0;
  const double left = fps > 0 ? static_cast<double>(total_ - done_) / fps : 0.0;
  const int filled = total_ > 0 ? static_cast<int>(done_ * kWidth / total_) : kWidth;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '-');
  std::fprintf(stderr, "\r[%s] %lld/%lld frames  %.1f fps  %s left\033[K", bar.c_str(),
               static_cast<long long>(done_), static_cast<long long>(total_), fps,
               clockText(left).c_str());
  std::fflush(stderr);
  barShown_ = true;
}

}  // namespace fwtool
