// Renders through a session: the records a render sees, the render service
// faults, thread counts and proxy renders at a reduced resolution.
#include <gtest/gtest.h>

#include "host/commands.h"
#include "refhost/errors.h"
#include "refhost/image.h"
#include "refhost/param_model.h"
#include "refhost/resolution.h"
#include "refhost/sample_layer.h"
#include "refhost/session.h"
#include "session_fixture.h"

namespace refhost {
namespace {

using Log = std::vector<std::string>;
using testing::realModule;

// Small enough to render many times in a test. The height also shows up in the expected call logs,
// where iteratePixels(0,30) covers all 30 rows.
constexpr std::int32_t kWidth = 48;
constexpr std::int32_t kHeight = 30;

// A missing name is recorded as a test failure but does not stop the test: the caller carries on
// with index -1.
std::int32_t indexOf(const Session &session, const char *name) {
  const auto index = session.params().find(name);
  EXPECT_TRUE(index.has_value()) << name;
  return index.value_or(-1);
}

// A prepared session with a border wide enough for the border pass to run.
std::unique_ptr<Session> preparedSession(SessionOptions options = {}) {
  auto session = std::make_unique<Session>(realModule(), std::move(options));
  EXPECT_TRUE(session->prepare().ok());
  const std::int32_t border = indexOf(*session, "Border");
  // The index is captured by value, and the edit runs inside changeParam, whose result tells
  // whether the session accepted it.
  EXPECT_TRUE(
      session->changeParam([border](ParamModel &m) { return m.setFixed(border, 6.0); }).ok());
  // Drops whatever the setup logged, so a test can compare the whole log with the calls its own
  // render makes.
  session->clearCallLog();
  return session;
}

bool differs(const Image &a, const Image &b) {
  return !a.samePixels(b);
}

TEST(SessionRender, RendersTheLayerIntoAnOutputOfItsSize) {
  auto session = preparedSession();
  const Image input = makeSampleLayer(kWidth, kHeight);
  Image output;
  const Result result = session->render(input, output);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(output.width(), kWidth);
  EXPECT_EQ(output.height(), kHeight);
  EXPECT_TRUE(differs(output, input)) << "the edge was reworked";
  // The log is compared as a whole, so an extra call, a missing one or a changed order fails the
  // test.
  EXPECT_EQ(session->callLog(), (Log{"copyRaster", "getHostCallback(0,1,-2)", "borderPass(111)",
                                     "iteratePixels(0,30)"}));
  // Views of the caller's images are not kept past the render.
  EXPECT_EQ(session->params().def(0).u.layer.raster.data, nullptr);
  // The caller owns both images and may destroy them after the render, so a view left behind would
  // point at freed pixels.
  EXPECT_EQ(session->outputRaster().data, nullptr);
}

TEST(SessionRender, RenderServiceFaultsReturnTheirCodes) {
  // Each row picks the fault to set through a pointer to member, so one loop serves all four
  // services. The logs grow by one call per row: the failing service is itself logged, and nothing
  // after it runs.
  const struct {
    const char *what;
    fx::Err Faults::*field;
    fx::Err code;
    Log log;
  } cases[] = {
      {"copyRaster", &Faults::copyRasterCode, 31, {"copyRaster"}},
      {"getHostCallback",
       &Faults::getHostCallbackCode,
       32,
       {"copyRaster", "getHostCallback(0,1,-2)"}},
      {"borderPass",
       &Faults::borderPassCode,
       33,
       {"copyRaster", "getHostCallback(0,1,-2)", "borderPass(111)"}},
      {"iteratePixels",
       &Faults::iteratePixelsCode,
       34,
       {"copyRaster", "getHostCallback(0,1,-2)", "borderPass(111)", "iteratePixels(0,30)"}},
  };
  const Image input = makeSampleLayer(kWidth, kHeight);
  for (const auto &c : cases) {
    SessionOptions options;
    // Set before the session exists, so the fault is already active during preparation. That still
    // has to succeed, since preparedSession expects it to.
    options.faults.*c.field = c.code;
    auto session = preparedSession(options);
    Image output;
    const Result result = session->render(input, output);
    EXPECT_EQ(result.code, c.code) << c.what;
    // The service's own code comes back unchanged in both the result and the text, for example
    // "command 11 failed with code 31" for copyRaster.
    EXPECT_EQ(result.message, "command 11 failed with code " + std::to_string(c.code)) << c.what;
    EXPECT_EQ(session->callLog(), c.log) << c.what;
  }
}

TEST(SessionRender, ReusesAnOutputOfTheLayerSizeAndClearsItOnFailure) {
  auto session = preparedSession();
  const Image input = makeSampleLayer(kWidth, kHeight);
  Image expected;
  // The reference frame, rendered into an empty image, against which each of the successful
  // renders below is compared.
  ASSERT_TRUE(session->render(input, expected).ok());

  // Stale pixels in a reused buffer are all overwritten.
  Image reused(kWidth, kHeight);
  for (std::int32_t y = 0; y < kHeight; ++y) {
    for (std::int32_t x = 0; x < kWidth; ++x) reused.at(x, y) = fx::Pixel8{200, 1, 2, 3};
  }
  // Equal pixels alone would not show reuse, so the address of the first row is kept and compared
  // after the render.
  const fx::Pixel8 *const buffer = reused.row(0);
  ASSERT_TRUE(session->render(input, reused).ok());
  EXPECT_EQ(reused.row(0), buffer) << "the buffer was not reused";
  EXPECT_TRUE(reused.samePixels(expected));

  // Padded or wrongly sized outputs are replaced by a plain image.
  for (Image other : {Image(kWidth, kHeight, 3), Image(kWidth + 1, kHeight), Image()}) {
    // The loop variable is a copy, so the render may replace it. A plain image has no padding: 48
    // pixels of 4 bytes give 192 bytes a row.
    ASSERT_TRUE(session->render(input, other).ok());
    EXPECT_EQ(other.rowBytes(), kWidth * 4);
    EXPECT_TRUE(other.samePixels(expected));
  }

  // A layer rendered onto itself gives the same frame.
  Image layer = input;
  // Input and output are the same object here, so preparing the output must not destroy the layer
  // before it has been read.
  ASSERT_TRUE(session->render(layer, layer).ok());
  EXPECT_TRUE(layer.samePixels(expected));

  // A failure after the copy leaves no pixel of this or an earlier frame.
  session->faults().iteratePixelsCode = 34;
  // The fault sits in the last service, so the copy and the border pass have already run. The
  // buffer also still holds the good frame from above, which makes leftovers of either render
  // visible.
  EXPECT_EQ(session->render(input, reused).code, 34);
  EXPECT_TRUE(reused.samePixels(Image(kWidth, kHeight)));
}

// Each render's phases are its own: a service the render did not reach, or
// did not call, counts zero even after a render that ran it.
TEST(SessionRender, PhasesCountOnlyTheServicesOfTheLastRender) {
  auto session = preparedSession();
  const Image input = makeSampleLayer(kWidth, kHeight);
  Image output;
  EXPECT_EQ(session->lastRenderPhases().pixelsMs, 0.0) << "before any render";

  ASSERT_TRUE(session->render(input, output).ok());
  // Taken by value, so the renders that follow cannot change the figures being checked.
  const RenderPhases full = session->lastRenderPhases();
  EXPECT_GT(full.copyMs, 0.0);
  EXPECT_GT(full.borderMs, 0.0);
  EXPECT_GT(full.pixelsMs, 0.0);
  EXPECT_GE(full.moduleMs, 0.0);

  session->faults().borderPassCode = 33;
  EXPECT_EQ(session->render(input, output).code, 33);
  const RenderPhases stopped = session->lastRenderPhases();
  EXPECT_GT(stopped.copyMs, 0.0);
  EXPECT_EQ(stopped.borderMs, 0.0) << "a failed service did no work";
  EXPECT_EQ(stopped.pixelsMs, 0.0) << "the render stopped before the pixels";

  // With the fault cleared, the zero border time below comes from the Border value and not from a
  // forced failure.
  session->faults().borderPassCode = 0;
  const std::int32_t border = indexOf(*session, "Border");
  ASSERT_TRUE(
      session->changeParam([border](ParamModel &m) { return m.setFixed(border, 0.0); }).ok());
  ASSERT_TRUE(session->render(input, output).ok());
  EXPECT_EQ(session->lastRenderPhases().borderMs, 0.0) << "no border pass at Border 0";
  EXPECT_GT(session->lastRenderPhases().pixelsMs, 0.0);
}

TEST(SessionRender, SameOutputOnOneAndSeveralThreads) {
  auto session = preparedSession();
  const Image input = makeSampleLayer(kWidth, kHeight);
  Image serial;
  Image parallel;
  RenderOptions one;
  one.threads = 1;
  RenderOptions four;
  four.threads = 4;
  ASSERT_TRUE(session->render(input, serial, one).ok());
  ASSERT_TRUE(session->render(input, parallel, four).ok());
  EXPECT_TRUE(serial.samePixels(parallel));
}

TEST(SessionRender, RenderNeedsDefinedParametersAndASaneDivisor) {
  // Started but not prepared: startup alone does not define the parameters, so the render is
  // refused with a session state error.
  Session fresh(realModule());
  ASSERT_TRUE(fresh.startup().ok());
  const Image input = makeSampleLayer(8, 8);
  Image output;
  EXPECT_EQ(fresh.render(input, output).code, kHostErrSessionState);

  auto session = preparedSession();
  // Zero and a negative value lie below the accepted range, and 65 lies above it.
  for (const int divisor : {0, -2, 65}) {
    RenderOptions options;
    options.resolutionDivisor = divisor;
    EXPECT_EQ(session->render(input, output, options).code, kHostErrBadArgument) << divisor;
  }
  // The refusals come before any logged service call; preparedSession had emptied the log.
  EXPECT_TRUE(session->callLog().empty());
}

TEST(SessionRender, ProxyRenderScalesLayerAndPositionsOnly) {
  auto session = preparedSession();
  const std::int32_t offset = indexOf(*session, "Offset (Turbulence)");
  ASSERT_TRUE(
      session->changeParam([offset](ParamModel &m) { return m.setPoint(offset, 36, -18); }).ok());
  const Image input = makeSampleLayer(kWidth, kHeight);
  for (const int n : {2, 3, 4}) {
    RenderOptions options;
    options.resolutionDivisor = n;
    Image proxy;
    const Result result = session->render(input, proxy, options);
    ASSERT_TRUE(result.ok()) << result.message;
    // Sizes round up: at n = 4 the 48 columns give (48 + 3) / 4 = 12 and the 30 rows give (30 + 3)
    // / 4 = 8.
    EXPECT_EQ(proxy.width(), (kWidth + n - 1) / n) << n;
    EXPECT_EQ(proxy.height(), (kHeight + n - 1) / n) << n;
    EXPECT_EQ(session->params().def(offset).u.point.valueX, 36 * 65536) << "restored after";
    EXPECT_EQ(session->params().def(offset).u.point.valueY, -18 * 65536);
    EXPECT_EQ(session->request().resolutionScaleX.den, 1u);

    // What the module must have seen, set up by hand: the reduced layer, the
    // position divided by n, the scale 1/n.
    const Image reduced = downscaleBox(input, n);
    Image expected(reduced.width(), reduced.height());
    // Points are stored in units of 1/65536, so fractions survive the division: at n = 4, -18
    // becomes -4.5, stored as exactly -294912.
    session->params().setRawPoint(offset, 36 * 65536 / n, -18 * 65536 / n);
    session->params().setLayer(reduced.raster());
    session->outputRaster() = expected.raster();
    session->request().resolutionScaleX = {1, static_cast<std::uint32_t>(n)};
    // Sent directly, bypassing render() and its own scaling, so the values set by hand above are
    // what the module gets.
    ASSERT_EQ(session->sendCommand(fx::Command::Render), 0);
    session->request().resolutionScaleX = {1, 1};
    // The next divisor must start from the full position. Left at 18 after n = 2, the x value
    // would come out as 6 instead of 12 at n = 3.
    session->params().setRawPoint(offset, 36 * 65536, -18 * 65536);
    // Both views point into images that die at the end of this iteration, so they are cleared
    // before the session is used again.
    session->params().setLayer(fx::Raster{});
    session->outputRaster() = fx::Raster{};
    EXPECT_TRUE(proxy.samePixels(expected)) << n;
  }
}

TEST(SessionRender, ProxyRenderDiffersFromAFullRenderOfTheSameLayer) {
  // The resolution scale reaches the module: the same small layer rendered
  // as a proxy gets a narrower border than rendered at full resolution.
  auto session = preparedSession();
  // Twice the usual size, so that halving it gives 48 by 30 pixels in both renders below.
  const Image input = makeSampleLayer(kWidth * 2, kHeight * 2);
  RenderOptions half;
  half.resolutionDivisor = 2;
  Image proxy;
  ASSERT_TRUE(session->render(input, proxy, half).ok());
  Image full;
  ASSERT_TRUE(session->render(downscaleBox(input, 2), full).ok());
  EXPECT_EQ(proxy.width(), full.width());
  EXPECT_TRUE(differs(proxy, full));
}

}  // namespace
}  // namespace refhost
