// The validate subcommand as a user runs it: the lines, the seed, and the
// exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "crash_reason.h"

namespace {

struct ToolRun {
  // Stays -1 when the pipe cannot be opened and is set to -1 when the shell did not exit normally,
  // so neither case can pass for a zero exit.
  int exitCode = -1;
  std::string output;
};

ToolRun runTool(const std::string &arguments) {
  ToolRun run;
  // popen with "r" hands over standard output alone, so 2>&1 brings the error messages into the
  // same text. The shell splits the arguments, which lets one string carry several options.
  const std::string command = std::string(FRAYWICK_TOOL_PATH) + " validate " + arguments + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
  // Comes after the read loop has met the end of the output; closing earlier could cut the tool
  // off while it still writes.
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string modulePath(const char *file) {
  return std::string(FRAYWICK_TEST_MODULES_DIR) + "/" + file;
}

TEST(ToolValidate, CleanModulePassesWithZeroExit) {
  const ToolRun run = runTool(modulePath("minimal_ok.so") + " --seed 77");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("seed 77"), std::string::npos) << run.output;
  // The newline in the pattern requires the line to end right after the check's name.
  EXPECT_NE(run.output.find("PASS lifecycle.balanced\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("FAIL "), std::string::npos) << run.output;
}

TEST(ToolValidate, FailingCheckGivesLineAndNonZeroExit) {
  const ToolRun run = runTool(modulePath("leak_handle.so") + " --level 2 --seed 5");
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.output.find("FAIL lifecycle.balanced: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("--seed 5"), std::string::npos) << run.output;
}

TEST(ToolValidate, CrashIsReportedAndTheRunGoesOn) {
  const ToolRun run = runTool(modulePath("null_crash.so"));
  EXPECT_NE(run.exitCode, 0);
  const std::string prefix = "FAIL lifecycle.null-records: ";
  const std::size_t line = run.output.find(prefix);
  ASSERT_NE(line, std::string::npos) << run.output;
  const std::size_t end = run.output.find('\n', line);
  // Looks at this one line, so a crash told by another check cannot satisfy the test. Signal 11 is
  // SIGSEGV on Linux. Without a newline, end is npos and substr runs to the end of the output.
  EXPECT_TRUE(reportsCrash(run.output.substr(line, end - line), 11)) << run.output;
  // The checks after the crashing one still ran.
  EXPECT_NE(run.output.find("PASS extremes.beyond-range"), std::string::npos) << run.output;
}

TEST(ToolValidate, OnlySelectsChecksAndRefusesBadOptions) {
  const ToolRun only = runTool(modulePath("minimal_ok.so") + " --only faults.");
  EXPECT_EQ(only.exitCode, 0) << only.output;
  EXPECT_NE(only.output.find("PASS faults.addParam"), std::string::npos);
  EXPECT_EQ(only.output.find("PASS render."), std::string::npos) << only.output;
  EXPECT_NE(runTool(modulePath("minimal_ok.so") + " --level 6").exitCode, 0);
  EXPECT_NE(runTool(modulePath("minimal_ok.so") + " --only nothing-like-this").exitCode, 0);
  // A missing module file has to come out as a failed check with its own line, not just as a
  // non-zero exit.
  const ToolRun missing = runTool(modulePath("no_such_module.so") + " --only file.properties");
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.output.find("FAIL file.properties"), std::string::npos) << missing.output;
}

}  // namespace
