// fraywick sheet: eight full-size tiles, four across and two down, in
// edge-type order, each over a checkerboard, all with the same settings.
#include <gtest/gtest.h>

#include "direct_render.h"
#include "refhost/sample_layer.h"
#include "tool_runner.h"

namespace tooltest {
namespace {

// True for an opaque grey of either checkerboard level. It doesn't check which of the two belongs
// at a position.
bool isChecker(const fx::Pixel8 &p) {
  return p.alpha == 255 && p.red == p.green && p.green == p.blue && (p.red == 255 || p.red == 204);
}

// The tile size has to agree with the 64x36 given to --sample-size below, because all the offsets
// are worked out from it.
constexpr int kW = 64;
constexpr int kH = 36;

TEST(ToolSheet, TilesFollowEdgeTypeOrderOverACheckerboard) {
  ScratchDir dir;
  const ToolRun run = runTool(
      {"sheet", "-o", "sheet.png", "--sample-size", "64x36", "--border", "2", "--seed", "3"},
      dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const refhost::Image sheet = readImage(dir.file("sheet.png"));
  ASSERT_EQ(sheet.width(), 4 * kW);
  ASSERT_EQ(sheet.height(), 2 * kH);
  const refhost::Image sample = refhost::makeSampleLayer(kW, kH);
  // The index is the tile's position on the sheet, so the order of this list is itself the
  // expectation.
  const char *names[] = {"Roughen", "Roughen Color", "Cut",       "Spiky",
                         "Rusty",   "Rusty Color",   "Photocopy", "Photocopy Color"};
  bool sawChecker = false;
  for (int type = 0; type < 8; ++type) {
    SCOPED_TRACE(names[type]);
    const refhost::Image tile = renderDirect(sample, [&](Settings &s) {
      s.fromText("Edge Type", names[type]);
      s.fromText("Border", "2");
      s.fromText("Random Seed", "3");
    });
    // Tiles fill the rows from left to right: type 5 is in column 1 of row 1, so it starts at x =
    // 64, y = 36.
    const int left = (type % 4) * kW;
    const int top = (type / 4) * kH;
    int opaque = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const fx::Pixel8 &got = sheet.at(left + x, top + y);
        const fx::Pixel8 &want = tile.at(x, y);
        ASSERT_EQ(got.alpha, 255);
        // Where the direct render is opaque its colour must come through unchanged, and where it
        // is fully clear the checkerboard must show. Partly transparent pixels are only required
        // to be opaque on the sheet, as their blended colour isn't compared.
        if (want.alpha == 255) {
          ++opaque;
          EXPECT_EQ(got.red, want.red);
          EXPECT_EQ(got.green, want.green);
          EXPECT_EQ(got.blue, want.blue);
        } else if (want.alpha == 0) {
          EXPECT_TRUE(isChecker(got));
          sawChecker = true;
        }
      }
    }
    // Keeps a wholly transparent tile from passing without one colour being compared; sawChecker
    // does the same for the background over all eight tiles.
    EXPECT_GT(opaque, 0);
  }
  EXPECT_TRUE(sawChecker);
  EXPECT_EQ(dir.names(), std::set<std::string>{"sheet.png"});
}

TEST(ToolSheet, UsesAnInputFileForEveryTile) {
  ScratchDir dir;
  writeImage(dir.file("in.png"), refhost::makeSampleLayer(30, 30));
  const ToolRun run = runTool({"sheet", "in.png", "-o", "sheet.png"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const refhost::Image sheet = readImage(dir.file("sheet.png"));
  // Four 30-pixel tiles across and two down give 120x60, so the sheet takes its tile size from the
  // input.
  EXPECT_EQ(sheet.width(), 120);
  EXPECT_EQ(sheet.height(), 60);
}

}  // namespace
}  // namespace tooltest
