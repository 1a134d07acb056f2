// fraywick render on single images: the options reach the parameters they
// name, inputs and proxy renders.
#include <gtest/gtest.h>

#include "direct_render.h"
#include "refhost/sample_layer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

// One command line in args and, in apply, the same settings made directly under their registered
// parameter names. The two must describe the same render, so a change to one needs the matching
// change in the other.
struct OptionCase {
  const char *label;
  std::vector<std::string> args;
  std::function<void(Settings &)> apply;
};

// The defaults case must stay first, because each later case is compared with the image it leaves
// behind.
std::vector<OptionCase> optionCases() {
  return {
      {"defaults", {}, {}},
      {"typeByNameBorderSeed",
       {"--edge-type", "rusty-color", "--border", "4", "--seed", "7"},
       [](Settings &s) {
         // The command line spells this choice rusty-color, while the direct route uses the
         // registered text Rusty Color; equal pixels show that both select the same type.
         s.fromText("Edge Type", "Rusty Color");
         s.fromText("Border", "4");
         s.fromText("Random Seed", "7");
       }},
      {"typeByNumberSharpnessInfluenceScale",
       {"--edge-type", "3", "--sharpness", "1.5", "--influence", "0.5", "--scale", "60"},
       [](Settings &s) {
         s.fromText("Edge Type", "3");
         s.fromText("Edge Sharpness", "1.5");
         s.fromText("Fractal Influence", "0.5");
         s.fromText("Scale", "60");
       }},
      {"colourComplexityEvolution",
       {"--edge-type", "Photocopy-Color", "--edge-color", "#3366cc", "--complexity", "4",
        "--evolution", "45"},
       [](Settings &s) {
         s.fromText("Edge Type", "Photocopy Color");
         s.fromText("Edge Color", "#3366cc");
         s.fromText("Complexity", "4");
         s.fromText("Evolution", "45");
       }},
      {"stretchOffsetRevolutionsImplyCycle",
       {"--stretch", "-2", "--offset", "5,-3", "--revolutions", "2", "--evolution", "400",
        "--threads", "1"},
       [](Settings &s) {
         s.fromText("Stretch Width or Height", "-2");
         s.fromText("Offset (Turbulence)", "5,-3");
         // The command line has no --cycle. Setting it here states the expectation that
         // --revolutions alone turns the cycle on.
         s.fromText("Cycle Evolution", "on");
         s.fromText("Cycle (in Revolutions)", "2");
         s.fromText("Evolution", "400");
       }},
      {"setByRegisteredNameAndLabel",
       {"--set", "Edge Sharpness=2", "--set", "Cycle Evolution=on", "--evolution", "370", "--set",
        "edge type=Spiky"},
       [](Settings &s) {
         // These three come from --set and --evolution mixed in one command. The edge type is
         // given there as "edge type", so the lookup has to ignore case.
         s.fromText("Edge Sharpness", "2");
         s.fromText("Cycle Evolution", "on");
         s.fromText("Evolution", "370");
         s.fromText("Edge Type", "Spiky");
       }},
  };
}

// Each case is rendered twice, once by the tool from its command line and once in this process by
// renderDirect, and the pixels must be identical. Both start from the same 48x27 sample, so the
// size in args and the one passed to makeSampleLayer must change together.
TEST(ToolRender, EveryControlOptionReachesItsParameter) {
  const refhost::Image sample = refhost::makeSampleLayer(48, 27);
  refhost::Image defaults;
  for (const OptionCase &c : optionCases()) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    std::vector<std::string> args = {"render", "-o", "out.png", "--sample-size", "48x27"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = runTool(args, dir.path());
    // A fatal check inside the loop ends the whole test, so a failed run also skips the cases
    // after it.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const refhost::Image got = readImage(dir.file("out.png"));
    const refhost::Image want = renderDirect(sample, c.apply);
    EXPECT_TRUE(got.samePixels(want));
    if (c.args.empty()) {
      defaults = got;
      // Without this, an effect that did nothing on both routes would still match.
      EXPECT_FALSE(got.samePixels(sample)) << "the effect changed nothing";
    } else {
      // Equal pixels alone would also result if both routes dropped the options, so every other
      // case must differ from the defaults.
      EXPECT_FALSE(got.samePixels(defaults)) << "the options changed nothing";
    }
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.png"});
  }
}

TEST(ToolRender, RendersAPngInputAndAProxyOfIt) {
  ScratchDir dir;
  const refhost::Image input = refhost::makeSampleLayer(40, 30);
  // The space and the bare percent sign show that a single input name is taken literally and not
  // read as a frame pattern.
  writeImage(dir.file("logo 100%.png"), input);

  ToolRun run =
      runTool({"render", "logo 100%.png", "-o", "cut.png", "--edge-type", "cut"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(readImage(dir.file("cut.png")).samePixels(renderDirect(input, [](Settings &s) {
    s.fromText("Edge Type", "Cut");
  })));

  run =
      runTool({"render", "logo 100%.png", "-o", "half.png", "--resolution", "1/2", "--border", "6"},
              dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const refhost::Image half = readImage(dir.file("half.png"));
  EXPECT_EQ(half.width(), 20);
  EXPECT_EQ(half.height(), 15);
  // The last argument, 2, is the divisor that matches --resolution 1/2, turning 40x30 into 20x15.
  // Border is 6 on both sides, in full-size terms, so any scaling of it for the proxy must come
  // from the rendering.
  EXPECT_TRUE(half.samePixels(renderDirect(
      input, [](Settings &s) { s.fromText("Border", "6"); }, 2)));
  EXPECT_EQ(dir.names(), (std::set<std::string>{"logo 100%.png", "cut.png", "half.png"}));
}

TEST(ToolRender, ConvertedInputsAreNotedOnceAndQuietSilencesEverything) {
  ScratchDir dir;
  for (int f = 1; f <= 3; ++f) {
    // These files have no alpha channel, which is what forces the conversion the tool should
    // mention.
    writeRgbPng(dir.file("in." + std::to_string(f) + ".png"), 16, 9, static_cast<std::uint8_t>(f));
  }
  ToolRun run = runTool({"render", "in.#.png", "-o", "out.#.png", "--frames", "1-3"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::size_t first = run.err.find("converted to 8-bit RGBA");
  ASSERT_NE(first, std::string::npos) << run.err;
  // Searching again from one past the first hit finds any second note; three converted frames must
  // produce just one.
  EXPECT_EQ(run.err.find("converted to 8-bit RGBA", first + 1), std::string::npos) << run.err;
  // Shows that a normal run does report its frames, which gives the silence expected from --quiet
  // below its meaning.
  EXPECT_NE(run.err.find("out.3.png"), std::string::npos) << run.err;

  run =
      runTool({"render", "in.#.png", "-o", "out.#.png", "--frames", "1-3", "--quiet"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "");
  const refhost::Image out = readImage(dir.file("out.2.png"));
  EXPECT_EQ(out.width(), 16);
  EXPECT_EQ(out.height(), 9);
}

}  // namespace
}  // namespace tooltest
