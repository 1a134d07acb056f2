// fraywick render on sequences: patterns, animated Evolution, exact loops,
// shards, sequence inputs and parallel frames.
#include <gtest/gtest.h>

#include "direct_render.h"
#include "refhost/sample_layer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

// Added to every command made by render(), so these tests use the generated 40x24 layer and need
// no input file.
const std::vector<std::string> kSmall = {"--sample-size", "40x24"};

// Takes args by value, so adding the subcommand in front and the size at the end leaves the
// caller's list unchanged and reusable. A test with its own input files calls runTool directly
// instead.
ToolRun render(const ScratchDir &dir, std::vector<std::string> args) {
  args.insert(args.begin(), "render");
  args.insert(args.end(), kSmall.begin(), kSmall.end());
  return runTool(args, dir.path());
}

TEST(ToolSequence, BothPatternStylesNameEveryFrameOfTheRange) {
  // Frames 9 to 11 cross from one digit to two, so padded and unpadded names differ visibly: %03d
  // gives 009 and 010, %d gives 9 and 10. In the last pattern, %% must come out as a single
  // percent sign.
  const struct {
    const char *pattern;
    std::set<std::string> names;
  } cases[] = {
      {"f.####.png", {"f.0009.png", "f.0010.png", "f.0011.png"}},
      {"f_%03d.png", {"f_009.png", "f_010.png", "f_011.png"}},
      {"f%d.png", {"f9.png", "f10.png", "f11.png"}},
      {"100%%_%02d.png", {"100%_09.png", "100%_10.png", "100%_11.png"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.pattern);
    ScratchDir dir;
    const ToolRun run = render(dir, {"-o", c.pattern, "--frames", "9-11"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.names(), c.names);
  }
}

// An animated frame is checked against a still rendered at the angle that frame should have
// reached.
TEST(ToolSequence, EvolutionSpeedAddsDegreesPerFrameNumber) {
  ScratchDir dir;
  ToolRun run = render(
      dir, {"-o", "s.#.png", "--frames", "0-3", "--evolution", "10", "--evolution-speed", "12.5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Frame 3 is at 10 + 3 * 12.5 = 47.5 degrees.
  run = render(dir, {"-o", "still.png", "--evolution", "47.5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(readImage(dir.file("s.3.png")).samePixels(readImage(dir.file("still.png"))));
  // Guards against a speed that is ignored, or applied once to the whole range.
  EXPECT_FALSE(readImage(dir.file("s.3.png")).samePixels(readImage(dir.file("s.2.png"))));
  // A still input without --evolution-speed keeps one Evolution.
  run = render(dir, {"-o", "c.#.png", "--frames", "1-2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(readImage(dir.file("c.1.png")).samePixels(readImage(dir.file("c.2.png"))));
}

// Frame N repeats frame 0 so that a loop can be joined without a jump. With N = 4 and 2
// revolutions, frame 1 is at 1 * 2 * 360 / 4 = 180 degrees; with N = 5 and 1 revolution, frame 3
// is at 216. Rounding must be done per frame, not per step: for N = 7 a rounded step of 3370423
// units times 7 gives 23592961, one unit past the full turn of 23592960.
TEST(ToolSequence, LoopFrameNEqualsFrameZeroAndStepsAreWholeCycleFractions) {
  const struct {
    const char *loop;
    const char *revolutions;
    int frames;
    int checkFrame;
    const char *checkDegrees;  // the Evolution of checkFrame: f * revolutions * 360 / N
  } cases[] = {
      {"4", "2", 4, 1, "180"},
      // 360 / 7 degrees is no whole number of 1/65536 steps; frame 7 must
      // still land on the cycle exactly.
      {"7", "1", 7, 2, "102.857147216796875"},  // round(2 * 23592960 / 7) / 65536
      // Without --revolutions: the loop alone turns Cycle Evolution on.
      {"5", "", 5, 3, "216"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.loop);
    ScratchDir dir;
    const std::string last = std::to_string(c.frames);
    std::vector<std::string> args = {"-o",     "l.####.png", "--frames",    "0-" + last,
                                     "--loop", c.loop,       "--edge-type", "spiky"};
    // With no revolutions in the case, the still check uses 1, so the test also fixes what --loop
    // means on its own.
    const std::string revolutions = *c.revolutions == '\0' ? "1" : c.revolutions;
    if (*c.revolutions != '\0') {
      args.insert(args.end(), {"--revolutions", revolutions});
    }
    ToolRun run = render(dir, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Pads to the four digits of l.####.png, so 7 becomes 0007. The frame number must have at most
    // four digits, since the unsigned subtraction would wrap for more.
    auto frame = [&](int f) {
      std::string digits = std::to_string(f);
      return readImage(dir.file("l." + std::string(4 - digits.size(), '0') + digits + ".png"));
    };
    const refhost::Image first = frame(0);
    EXPECT_TRUE(frame(c.frames).samePixels(first));
    // The neighbours of both ends must differ from frame 0; otherwise a sequence that never moves
    // would pass as a perfect loop.
    EXPECT_FALSE(frame(1).samePixels(first));
    EXPECT_FALSE(frame(c.frames - 1).samePixels(first));
    // The still run has no --loop, so it has to ask for the cycle itself to be comparable with a
    // looped frame.
    run = render(dir, {"-o", "check.png", "--cycle", "--revolutions", revolutions, "--evolution",
                       c.checkDegrees, "--edge-type", "spiky"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(frame(c.checkFrame).samePixels(readImage(dir.file("check.png"))));
  }
}

// Frames are dealt out by their place in the range, not by their number: shard k of n takes places
// k-1, k-1+n and so on, counted from 0. For 5-9, shard 1/2 takes places 0, 2 and 4, which are
// frames 5, 7 and 9. A shard beyond the last frame, as 4/4 of three frames, writes nothing and
// still succeeds.
TEST(ToolSequence, ShardsSplitTheRangeByPosition) {
  const struct {
    const char *frames;
    const char *shard;
    std::set<std::string> names;
  } cases[] = {
      {"1-10", "2/3", {"o.2.png", "o.5.png", "o.8.png"}},
      {"5-9", "1/2", {"o.5.png", "o.7.png", "o.9.png"}},
      {"5-9", "2/2", {"o.6.png", "o.8.png"}},
      {"3", "1/1", {"o.3.png"}},
      {"1-3", "4/4", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.frames) + " " + c.shard);
    ScratchDir dir;
    const ToolRun run = render(dir, {"-o", "o.#.png", "--frames", c.frames, "--shard", c.shard});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.names(), c.names);
  }
}

TEST(ToolSequence, ShardedParallelFramesMatchOneSerialRun) {
  ScratchDir serial;
  ScratchDir parallel;
  // The changing Evolution makes frames distinct, so one written under another's name would be
  // noticed.
  const std::vector<std::string> anim = {
      "-o", "a.%02d.png", "--frames", "1-6", "--evolution-speed", "33", "--edge-type", "rusty"};
  std::vector<std::string> args = anim;
  args.insert(args.end(), {"--threads", "1"});
  ToolRun run = render(serial, args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Both shards write into the same folder, which must end up holding the same set of files as the
  // serial run.
  for (const char *shard : {"1/2", "2/2"}) {
    args = anim;
    args.insert(args.end(), {"--threads", "4", "--shard", shard});
    run = render(parallel, args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }
  // Must hold before the loop, which opens each serial name in both folders.
  ASSERT_EQ(serial.names(), parallel.names());
  for (const std::string &name : serial.names()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(readImage(serial.file(name)).samePixels(readImage(parallel.file(name))));
  }
}

TEST(ToolSequence, EachInputFrameIsRenderedIntoItsOutputFrame) {
  ScratchDir dir;
  for (int f = 1; f <= 3; ++f) {
    // Widths of 21, 22 and 23 tie each input to its frame, so a mixed-up input shows even in the
    // output size.
    writeImage(dir.file("in." + std::to_string(f) + ".png"), refhost::makeSampleLayer(20 + f, 12));
  }
  const ToolRun run = runTool({"render", "in.%d.png", "-o", "out.####.png", "--frames", "1-3",
                               "--edge-type", "roughen-color", "--evolution-speed", "90"},
                              dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (int f = 1; f <= 3; ++f) {
    SCOPED_TRACE(f);
    const refhost::Image want =
        renderDirect(refhost::makeSampleLayer(20 + f, 12), [f](Settings &s) {
          s.fromText("Edge Type", "Roughen Color");
          // There is no --evolution, so the speed alone sets the angle: frame 2 is expected at 180
          // degrees.
          s.fromText("Evolution", std::to_string(90 * f));
        });
    EXPECT_TRUE(readImage(dir.file("out.000" + std::to_string(f) + ".png")).samePixels(want));
  }
}

}  // namespace
}  // namespace tooltest
