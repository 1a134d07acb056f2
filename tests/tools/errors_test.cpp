// Every error a person can make: one line on standard error naming the
// file or option, the documented exit code, and nothing written.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "refhost/sample_layer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

// Runs the tool on command lines and files that must fail and checks the exit code, the message
// and the folder afterwards. The table test gives each case a new folder with the same prepared
// inputs, runs the tool there and compares the file names before and after. Two further tests
// build their own files: one replaces an input with --force, the other breaks a sequence partway
// to see which frames remain.
struct ErrorCase {
  const char *label;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> fragments;  // all must appear in the message
};

// The sequence has frames 1 and 3 but no 2, so a range of 1-3 meets a gap. The last two files
// carry the right extension with the wrong content, which makes the tool fail on what it reads and
// not on a missing name.
void makeInputs(const ScratchDir &dir) {
  writeImage(dir.file("in.png"), refhost::makeSampleLayer(16, 9));
  writeImage(dir.file("seq.1.png"), refhost::makeSampleLayer(16, 9));
  writeImage(dir.file("seq.3.png"), refhost::makeSampleLayer(16, 9));
  std::ofstream(dir.file("notes.png")) << "not an image\n";
  std::ofstream(dir.file("fake.so")) << "not a module\n";
}

// File names are relative because the tool runs inside the scratch folder. Exit code 1 goes with a
// command line the tool refuses, 2 with input it cannot use, 3 with a module file it cannot load
// and 5 with an output place it cannot write to.
std::vector<ErrorCase> errorCases() {
  // Expected where an option is unknown or a required one is absent, so the message also points to
  // the help.
  const std::string usage = "fraywick render --help";
  // The speed case is chosen by its product: at 20000 per frame, frame 1 needs 20000, which a
  // signed 16.16 number holds, but frame 2 needs 40000, above the limit of just under 32768. The
  // message must therefore name frame 2.
  return {
      {"missingInput", {"render", "absent.png", "-o", "o.png"}, 2, {"absent.png", "cannot read"}},
      {"missingInputThatIsNoPattern",
       {"render", "5%.png", "-o", "o.png"},
       2,
       {"5%.png", "no such file"}},
      {"notAPng", {"render", "notes.png", "-o", "o.png"}, 2, {"notes.png", "not a PNG"}},
      {"missingSequenceFrame",
       {"render", "seq.#.png", "-o", "o.#.png", "--frames", "1-3"},
       2,
       {"seq.2.png"}},
      {"unknownOption",
       {"render", "-o", "o.png", "--bordr", "3"},
       1,
       {"--bordr", "--border", usage}},
      {"unknownCommand", {"rendr", "-o", "o.png"}, 1, {"rendr", "'render'"}},
      {"unknownEdgeType",
       {"render", "-o", "o.png", "--edge-type", "rusty-colr"},
       1,
       {"--edge-type", "rusty-colr", "did you mean 'rusty-color'"}},
      {"edgeTypeNumberOutOfRange",
       {"render", "-o", "o.png", "--edge-type", "9"},
       1,
       {"--edge-type", "1 to 8"}},
      {"valueOutOfRange",
       {"render", "-o", "o.png", "--border", "600"},
       1,
       {"--border", "0 to 500"}},
      {"belowRange",
       {"render", "-o", "o.png", "--complexity", "0"},
       1,
       {"--complexity", "1 to 10"}},
      {"notANumber", {"render", "-o", "o.png", "--scale", "big"}, 1, {"--scale", "big"}},
      {"benchValueOutOfRange",
       {"bench", "--size", "16x9", "--frames", "1", "--complexity", "11"},
       1,
       {"--complexity", "1 to 10"}},
      {"unknownSetName",
       {"render", "-o", "o.png", "--set", "Edge Sharpnes=2"},
       1,
       {"Edge Sharpnes", "did you mean 'Edge Sharpness'"}},
      {"unknownSetNameWithNoNeighbour",
       {"render", "-o", "o.png", "--set", "Nope=1"},
       1,
       {"no parameter 'Nope'; see 'fraywick params'"}},
      {"setWithoutValue", {"render", "-o", "o.png", "--set", "Border"}, 1, {"NAME=VALUE"}},
      {"setGroupRecord",
       {"render", "-o", "o.png", "--set", "Evolution Options=1"},
       1,
       {"Evolution Options"}},
      {"outputWithoutFrameField",
       {"render", "-o", "o.png", "--frames", "1-3"},
       1,
       {"o.png", "no frame field", "####"}},
      {"patternWithoutFrames", {"render", "-o", "o.####.png"}, 1, {"o.####.png", "--frames"}},
      {"badPercentField", {"render", "-o", "o.%s.png", "--frames", "1-2"}, 1, {"o.%s.png", "%04d"}},
      {"twoFrameFields",
       {"render", "-o", "o.#.%d.png", "--frames", "1-2"},
       1,
       {"more than one frame field"}},
      {"backwardsRange", {"render", "-o", "o.#.png", "--frames", "5-2"}, 1, {"--frames", "5-2"}},
      {"badShard",
       {"render", "-o", "o.#.png", "--frames", "1-4", "--shard", "3/2"},
       1,
       {"--shard", "3/2"}},
      {"badResolution",
       {"render", "-o", "o.png", "--resolution", "1/5"},
       1,
       {"--resolution", "1/4"}},
      {"loopAndSpeed",
       {"render", "-o", "o.#.png", "--frames", "0-3", "--loop", "4", "--evolution-speed", "2"},
       1,
       {"--loop", "--evolution-speed"}},
      {"speedBeyond16Point16",
       {"render", "-o", "o.#.png", "--frames", "0-2", "--evolution-speed", "20000"},
       1,
       {"--evolution-speed", "frame 2"}},
      {"outputIsInput", {"render", "in.png", "-o", "in.png"}, 1, {"in.png", "--force"}},
      {"missingOutputOption", {"render"}, 1, {"--output", usage}},
      {"outputFolderMissing", {"render", "-o", "nowhere/o.png"}, 5, {"nowhere"}},
      {"moduleMissing",
       {"render", "-o", "o.png", "--module", "absent.so"},
       3,
       {"absent.so", "--module"}},
      {"moduleNotAModule", {"params", "--module", "fake.so"}, 3, {"fake.so"}},
      {"infoOnNonModule", {"info", "--module", "fake.so"}, 3, {"fake.so"}},
      {"sheetHasNoEdgeType", {"sheet", "-o", "s.png", "--edge-type", "cut"}, 1, {"--edge-type"}},
      {"sheetOutputIsInput", {"sheet", "in.png", "-o", "in.png"}, 1, {"--force"}},
  };
}

TEST(ToolErrors, EachMistakeGetsOneLineItsExitCodeAndWritesNothing) {
  for (const ErrorCase &c : errorCases()) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    makeInputs(dir);
    // Taken after the inputs are made, so that they are not counted as something the tool wrote.
    const std::set<std::string> before = dir.names();
    const ToolRun run = runTool(c.args, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    // Must come before the newline check: on an empty string size() - 1 wraps round to npos, which
    // is also what find returns, and the comparison would pass with no message at all.
    ASSERT_FALSE(run.err.empty());
    // The first newline has to be the last character, which proves both that there is a single
    // line and that it is ended.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(run.err.rfind("fraywick: ", 0), 0u) << run.err;
    for (const std::string &fragment : c.fragments) {
      EXPECT_NE(run.err.find(fragment), std::string::npos) << fragment << " not in: " << run.err;
    }
    // Equal name sets rule out an output, a leftover temporary file and a removed input alike.
    EXPECT_EQ(dir.names(), before);
  }
}

TEST(ToolErrors, ForceAllowsReplacingTheInputFile) {
  ScratchDir dir;
  const refhost::Image original = refhost::makeSampleLayer(16, 9);
  writeImage(dir.file("in.png"), original);
  const ToolRun run = runTool({"render", "in.png", "-o", "in.png", "--force"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The exit code alone would not show that the file was replaced. This relies on a render with
  // default controls changing the sample's pixels.
  EXPECT_FALSE(readImage(dir.file("in.png")).samePixels(original));
  // No temporary file may stay beside the replaced one.
  EXPECT_EQ(dir.names(), std::set<std::string>{"in.png"});
}

TEST(ToolErrors, AFailureMidSequenceLeavesOnlyCompleteFrames) {
  ScratchDir dir;
  for (int f = 1; f <= 6; ++f) {
    writeImage(dir.file("in." + std::to_string(f) + ".png"), refhost::makeSampleLayer(24, 12));
  }
  // Frame 4 has a sound header but its pixel data is cut short, so the
  // check before the run passes and the failure comes mid-sequence.
  const std::string cut = dir.file("in.4.png");
  std::ifstream in(cut, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string bytes = content.str();
  // The whole file is in memory by now; it is closed before the same path is truncated and
  // rewritten.
  in.close();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool reads it.
  std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  // Frame 5's output name is taken by a folder, so writing it fails.
  std::filesystem::create_directory(dir.file("out.5.png"));

  const ToolRun run = runTool(
      {"render", "in.#.png", "-o", "out.#.png", "--frames", "1-6", "--threads", "1"}, dir.path());
  // Both faults lie in the range 1-6, and the damaged input must be the one reported: code 2, not
  // the 5 that the blocked output name gives in the second run below.
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_NE(run.err.find("in.4.png"), std::string::npos) << run.err;
  for (const std::string &name : dir.names()) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
  // The frame whose input could not be decoded must leave no output under its final name.
  EXPECT_EQ(dir.names().count("out.4.png"), 0u);
  // Reading the frames back shows that they are whole images: a file that cannot be decoded fails
  // inside readImage, and the width must match the 24-pixel input.
  for (const char *done : {"out.1.png", "out.2.png", "out.3.png"}) {
    EXPECT_EQ(readImage(dir.file(done)).width(), 24) << done;
  }

  // With the damaged frame left out, the write into the folder's name fails.
  const ToolRun write = runTool(
      {"render", "in.#.png", "-o", "out.#.png", "--frames", "5-6", "--threads", "1"}, dir.path());
  // The range starts after the damaged frame, so nothing hides the output error and its own exit
  // code appears.
  EXPECT_EQ(write.exitCode, 5) << write.err;
  EXPECT_NE(write.err.find("out.5.png"), std::string::npos) << write.err;
  for (const std::string &name : dir.names()) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tooltest
