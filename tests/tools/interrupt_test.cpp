// Ctrl-C during a sequence: the frames in flight finish, no more start, no
// partial or temporary file is left, and the exit code says interrupted.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tool_runner.h"

namespace tooltest {
namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ToolInterrupt, CtrlCStopsBetweenFramesAndLeavesOnlyCompleteFiles) {
  ScratchDir dir;
  const std::string out = dir.path().string() + ".out";
  const std::string err = dir.path().string() + ".err";
  // Far more frames than can finish before the signal arrives.
  const pid_t pid = startTool({"render", "-o", "f.#####.png", "--frames", "1-100000",
                               "--sample-size", "96x54", "--threads", "2"},
                              dir.path(), out, err);
  ASSERT_GT(pid, 0);
  // Wait until a few frames are reported, so the handler is installed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (slurp(err).find("(3/") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  const int code = waitTool(pid);
  const std::string message = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());

  EXPECT_EQ(code, 130) << message;
  EXPECT_NE(message.find("interrupted"), std::string::npos) << message;
  const std::set<std::string> names = dir.names();
  EXPECT_GE(names.size(), 3u);
  EXPECT_LT(names.size(), 1000u);
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find(".tmp"), std::string::npos);
    EXPECT_EQ(readImage(dir.file(name)).width(), 96);
  }
}

}  // namespace
}  // namespace tooltest
