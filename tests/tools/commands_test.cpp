// The informational subcommands and the help texts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tool_runner.h"

namespace tooltest {
namespace {

// Runs the tool's printing subcommands in scratch folders and checks the exit code and what
// reaches standard output. A table of command lines pairs arguments with text that must appear,
// and two further tests read the bench table line by line. Those two recognise a result row by its
// first character, a digit from 1 to 8, so they depend on the headings starting with something
// else.
struct OutputCase {
  std::vector<std::string> args;
  std::vector<std::string> fragments;  // all must appear on standard output
};

TEST(ToolCommands, InformationAndHelpGoToStandardOutput) {
  const OutputCase cases[] = {
      {{"info"}, {"Fraywick", "Stylize", "EffectMain", "VRDN Fraywick"}},
      {{"info", "--module", FRAYWICK_MODULE_PATH}, {"Fraywick"}},
      {{"about"}, {"Fraywick"}},
      {{"params"},
       {"Edge Type", "1 (Roughen)", "1 to 8", "Border", "0 to 500", "0 to 32", "Cycle Evolution",
        "Cycle (in Revolutions)", "1 to 88", "disabled", "Random Seed", "0 to 100000"}},
      {{"--help"}, {"render", "sheet", "info", "about", "params", "bench", "130"}},
      {{"render", "--help"},
       {"--edge-type",       "--edge-color",  "--border", "--sharpness",  "--influence",
        "--scale",           "--stretch",     "--offset", "--complexity", "--evolution",
        "--cycle",           "--revolutions", "--seed",   "--set",        "--frames",
        "--evolution-speed", "--loop",        "--shard",  "--threads",    "--resolution",
        "--sample-size",     "--quiet",       "--force",  "--module",     "Exit codes"}},
      {{"sheet", "--help"}, {"--sample-size", "--module"}},
      {{"bench", "--size", "16x9", "--frames", "1", "--threads", "1"},
       {"Roughen", "Photocopy Color", "ms/frame", "default controls"}},
      {{"bench", "--help"}, {"--complexity", "--seed", "--set", "--module", "--phases"}},
      {{"bench", "--size", "16x9", "--frames", "1", "--complexity", "10", "--set", "Border=12"},
       {"controls --complexity 10 --set 'Border=12'", "Photocopy Color"}},
  };
  for (const OutputCase &c : cases) {
    // The label joins the first two arguments at most, so both "bench --size" cases share one
    // label and only the fragment in the message tells them apart.
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    ScratchDir dir;
    const ToolRun run = runTool(c.args, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const std::string &fragment : c.fragments) {
      // A plain substring search: neither the order of the fragments nor the column they stand in
      // matters.
      EXPECT_NE(run.out.find(fragment), std::string::npos) << fragment << " not in:\n" << run.out;
    }
    // These commands only print, so the folder they ran in must still be empty.
    EXPECT_TRUE(dir.names().empty());
  }
}

TEST(ToolCommands, BenchTimesEveryEdgeTypeForEachModuleSideBySide) {
  ScratchDir dir;
  // Naming the same file twice is enough to get a second column.
  const ToolRun run = runTool({"bench", "--module", FRAYWICK_MODULE_PATH, "--module",
                               FRAYWICK_MODULE_PATH, "--size", "16x9", "--frames", "1"},
                              dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("[2]"), std::string::npos) << run.out;
  int typeRows = 0;
  std::size_t at = 0;
  while ((at = run.out.find('\n', at)) != std::string::npos) {
    ++at;
    // After the step past a newline, the index is at the start of the next line. After the last
    // newline it equals the size, so the bound is tested first.
    if (at < run.out.size() && run.out[at] >= '1' && run.out[at] <= '8') {
      ++typeRows;
    }
  }
  EXPECT_EQ(typeRows, 8) << run.out;
}

// With --phases every type row carries, after the frame's milliseconds,
// the four phases of the frame: five timings in all for one module.
TEST(ToolCommands, BenchPhasesSplitEachFrame) {
  ScratchDir dir;
  const ToolRun run = runTool(
      {"bench", "--size", "16x9", "--frames", "1", "--threads", "1", "--phases"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The spacing is part of the check: changing the column widths in the bench heading means
  // changing this text too.
  EXPECT_NE(run.out.find("ms/frame     copy   module   border   pixels"), std::string::npos)
      << run.out;
  int typeRows = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] < '1' || line[0] > '8') continue;
    ++typeRows;
    std::istringstream words(line);
    int timings = 0;
    for (std::string word; words >> word;) {
      // Timings are printed with three decimals, while the type's number and name have no point.
      // With one module there is no ratio column, so the count is 1 frame time + 4 phases = 5.
      if (word.find('.') != std::string::npos) ++timings;
    }
    EXPECT_EQ(timings, 5) << line;
  }
  EXPECT_EQ(typeRows, 8) << run.out;
}

}  // namespace
}  // namespace tooltest
