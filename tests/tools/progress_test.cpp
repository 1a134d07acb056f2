// Progress on a terminal: a bar redrawn in place with frames done, frames
// per second and the time left.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace tooltest {
namespace {

// Runs the tool with its standard error (and output) on a pseudo-terminal.
std::string runOnTerminal(const std::vector<std::string> &args, const ScratchDir &dir,
                          int &exitCode) {
  std::vector<std::string> argvText = {FRAYWICK_TOOL_PATH};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &a : argvText) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) {
      ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) {
      break;  // EIO once the child has closed the terminal
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

TEST(ToolProgress, ATerminalGetsABarNotALinePerFrame) {
  ScratchDir dir;
  int exitCode = -1;
  const std::string shown = runOnTerminal(
      {"render", "-o", "t.#.png", "--frames", "1-5", "--sample-size", "16x9", "--threads", "1"},
      dir, exitCode);
  ASSERT_EQ(exitCode, 0) << shown;
  EXPECT_NE(shown.find('\r'), std::string::npos) << shown;
  EXPECT_NE(shown.find("5/5 frames"), std::string::npos) << shown;
  EXPECT_NE(shown.find("fps"), std::string::npos) << shown;
  EXPECT_NE(shown.find("left"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("done ("), std::string::npos) << "plain lines on a terminal: " << shown;
  EXPECT_EQ(dir.names().size(), 5u);

  const std::string quiet = runOnTerminal(
      {"render", "-o", "q.#.png", "--frames", "1-2", "--sample-size", "16x9", "--quiet"}, dir,
      exitCode);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(quiet, "");
}

}  // namespace
}  // namespace tooltest
