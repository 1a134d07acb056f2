// The render command against a recording fake host: the order and the
// arguments of every host call, the failure paths, and the context handed to
// the pixel routines.
#include "render/render_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "host/services.h"
#include "params/param_index.h"
#include "render/edge_context.h"
#include "render/lattice.h"
#include "render/pixel_routines.h"
#include "render/render_settings.h"

// Lets a test make the render's context allocations fail: while
// gRefuseContextNews is above zero, each nothrow allocation of at least an
// EdgeContext's size counts it down and returns null. Every other nothrow
// allocation in this binary goes through the ordinary operator new.
// Every nothrow allocation is counted.
namespace {
// Tests set this just before a render and put it back to zero afterwards, so a refusal that was
// not used up cannot leak into the next test.
std::atomic<int> gRefuseContextNews{0};
// Runs on for the whole life of the binary, so a test takes the value before a render and checks
// the difference, not the total.
std::atomic<int> gNothrowNews{0};
}  // namespace

// Replaces the nothrow form for the whole binary. The count goes up before the refusal check, so a
// refused attempt is counted too: one refusal followed by one success adds 2. Memory comes from
// the ordinary operator new, so the ordinary delete matches it.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  gNothrowNews.fetch_add(1);
  if (size >= sizeof(fraywick::EdgeContext) && gRefuseContextNews.load() > 0) {
    gRefuseContextNews.fetch_sub(1);
    return nullptr;
  }
  // The ordinary operator new reports failure by throwing, and an exception leaving this noexcept
  // function would end the process. Callers of the nothrow form expect null instead.
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using fraywick::ParamIndex;

// One in the 16.16 fixed-point form of the slider, point and angle values: 8 * kOne is a Border of
// 8 and 100 * kOne an Evolution of 100 degrees.
constexpr std::int32_t kOne = 65536;

// Arguments of the last border pass. The progress record is held as raw bytes so that a test can
// also check bytes 4 to 7, which a field-by-field comparison might miss. A request still null
// means the pass never ran.
struct BorderCall {
  fx::HostRequest *request = nullptr;
  fx::HostReply *reply = nullptr;
  double radius = 0.0;
  std::array<std::uint8_t, 12> progress{};
  std::int32_t mode = 0;
  fx::Raster *output = nullptr;
};

// Arguments of the last iteration. progressBase starts at -1 because the expected base is 0, so a
// call that never came cannot look like a correct one.
struct IterateCall {
  fx::HostRequest *request = nullptr;
  std::int32_t progressBase = -1;
  std::int32_t progressEnd = -1;
  const fx::Raster *src = nullptr;
  const void *area = nullptr;
  void *refcon = nullptr;
  fx::PixelRoutine routine = nullptr;
  fx::Raster *dst = nullptr;
  // Copied during the call, without its walk tables, which the render frees.
  std::unique_ptr<fraywick::EdgeContext> context;
  fraywick::WalkTables tables;    // their shape; not to be read through
  std::size_t contextOffset = 0;  // of the tables from the context, in bytes
};

// One render's worth of host: request, reply, parameters, output, and a log
// of every service call. The services find it through effectRef.
struct FakeHost {
  // The request, the parameter pointers and effectRef all point into this same object, so a
  // FakeHost must stay where it was constructed: a copy would still refer to the original's
  // records.
  fx::HostRequest request{};
  fx::HostReply reply{};
  fx::HostUtils utils{};
  std::array<fx::ParamDef, 16> defs{};
  // Kept apart from the records so that a test can take away a single parameter by nulling its
  // pointer.
  std::array<fx::ParamDef *, 16> params{};
  fx::Raster output{};

  // What the services return, 0 being success. A service logs its call and records its arguments
  // before returning the code, so a failing call still shows up in the log.
  fx::Err copyCode = 0;
  fx::Err callbackCode = 0;
  // Makes getHostCallback report success while leaving the caller's slot unwritten, which is a
  // different case from returning an error code.
  bool emptySlot = false;
  fx::Err borderCode = 0;
  fx::Err iterateCode = 0;

  std::vector<std::string> log;
  const fx::Raster *copySrc = nullptr;
  fx::Raster *copyDst = nullptr;
  bool copyRectsNull = false;
  void *callbackRef = nullptr;
  std::int32_t callbackSetting = 0;
  std::int32_t callbackId = 0;
  std::int32_t callbackFlags = 0;
  BorderCall border;
  IterateCall iterate;

  // Sets up a render that succeeds and makes all four host calls: a 96 x 64 layer, edge type 1,
  // Border 8 and a resolution ratio of 1/1. Tests change just the values they are about.
  FakeHost() {
    utils.copyRaster = copyRaster;
    utils.iteratePixels = iteratePixels;
    utils.getHostCallback = getHostCallback;
    request.utils = &utils;
    request.effectRef = this;
    // An arbitrary value that the worked test expects to get back unchanged as the setting
    // argument of getHostCallback.
    request.callbackSetting = 0x5E77;
    request.resolutionScaleX = {1, 1};
    for (std::size_t i = 0; i < defs.size(); ++i) params[i] = &defs[i];
    setLayer(96, 64);
    set(ParamIndex::EdgeType, 1);
    defs[2].u.color.value = fx::Pixel8{255, 153, 51, 0};
    set(ParamIndex::Border, 8 * kOne);
    set(ParamIndex::EdgeSharpness, kOne);
    set(ParamIndex::FractalInfluence, kOne);
    set(ParamIndex::Scale, 100 * kOne);
    set(ParamIndex::Complexity, 2);
    set(ParamIndex::CycleRevolutions, 1);
  }

  // Writes through the slider member whatever the parameter's kind, while values() reads the
  // popup, angle and checkbox members. The tests therefore depend on those members sharing the
  // slider value's storage. Colours and points are written directly instead.
  void set(ParamIndex i, std::int32_t value) {
    defs[static_cast<std::size_t>(i)].u.slider.value = value;
  }

  // Gives input and output the same size. A test that must tell the two apart changes output
  // afterwards, as the one on the iteration's progress end does.
  void setLayer(std::int32_t width, std::int32_t height) {
    fx::Raster &in = defs[0].u.layer.raster;
    in.width = width;
    in.height = height;
    output.width = width;
    output.height = height;
  }

  // Reads the records a second time, independently of the render and by plain index. Tests feed
  // the result to computeEdgeSettings and compare with the context the iterator received, so they
  // check that values arrive in the right place, not the formulas themselves. Records 11 and 15,
  // the group's start and end, hold nothing to read.
  fraywick::RenderValues values() const {
    fraywick::RenderValues v;
    v.width = defs[0].u.layer.raster.width;
    v.height = defs[0].u.layer.raster.height;
    v.edgeType = defs[1].u.popup.value;
    v.edgeColor = defs[2].u.color.value;
    v.border = defs[3].u.slider.value;
    v.edgeSharpness = defs[4].u.slider.value;
    v.fractalInfluence = defs[5].u.slider.value;
    v.scale = defs[6].u.slider.value;
    v.stretch = defs[7].u.slider.value;
    v.offsetX = defs[8].u.point.valueX;
    v.offsetY = defs[8].u.point.valueY;
    v.complexity = defs[9].u.slider.value;
    v.evolution = defs[10].u.angle.value;
    v.cycleEvolution = defs[12].u.checkbox.value;
    v.cycleRevolutions = defs[13].u.slider.value;
    v.randomSeed = defs[14].u.slider.value;
    v.resolutionNum = request.resolutionScaleX.num;
    v.resolutionDen = request.resolutionScaleX.den;
    return v;
  }

  fx::Err render() { return fraywick::renderFrame(&request, &reply, params.data(), &output); }

  static FakeHost &of(void *effectRef) { return *static_cast<FakeHost *>(effectRef); }

  // Records the call without moving any pixels, so the tests can use rasters that have a size but
  // no pixel data.
  static fx::Err copyRaster(void *effectRef, const fx::Raster *src, fx::Raster *dst,
                            const void *srcRect, const void *dstRect) {
    FakeHost &h = of(effectRef);
    h.log.push_back("copyRaster");
    h.copySrc = src;
    h.copyDst = dst;
    // True just when both rectangles are null; a single non-null one makes the check fail.
    h.copyRectsNull = srcRect == nullptr && dstRect == nullptr;
    return h.copyCode;
  }

  // Hands out borderPass as the host's callback. On an error code or with emptySlot set, the slot
  // keeps whatever the caller had put there.
  static fx::Err getHostCallback(void *effectRef, std::int32_t setting, std::int32_t id,
                                 std::int32_t flags, void **slot) {
    FakeHost &h = of(effectRef);
    h.log.push_back("getHostCallback");
    h.callbackRef = effectRef;
    h.callbackSetting = setting;
    h.callbackId = id;
    h.callbackFlags = flags;
    if (h.callbackCode == 0 && !h.emptySlot) {
      fx::BorderPassFn fn = borderPass;
      // The slot is typed as an object pointer, so the function pointer's bytes are copied in
      // rather than cast.
      std::memcpy(slot, &fn, sizeof(fn));
    }
    return h.callbackCode;
  }

  // Unlike the two services above, this gets no effectRef of its own and finds the fake through
  // the request. A render that passed on a different request would not reach this log.
  static fx::Err borderPass(fx::HostRequest *request, fx::HostReply *reply, double radius,
                            fx::BorderProgress *progress, std::int32_t mode, fx::Raster *output) {
    FakeHost &h = of(request->effectRef);
    h.log.push_back("borderPass");
    h.border.request = request;
    h.border.reply = reply;
    h.border.radius = radius;
    // Copies the bytes now, so that later checks do not depend on the caller's record outliving
    // the call.
    std::memcpy(h.border.progress.data(), progress, 12);
    h.border.mode = mode;
    h.border.output = output;
    return h.borderCode;
  }

  // Records the call but runs no routine, so these tests see what the routines would be given and
  // never a rendered pixel.
  static fx::Err iteratePixels(fx::HostRequest *request, std::int32_t progressBase,
                               std::int32_t progressEnd, const fx::Raster *src, const void *area,
                               void *refcon, fx::PixelRoutine routine, fx::Raster *dst) {
    FakeHost &h = of(request->effectRef);
    h.log.push_back("iteratePixels");
    IterateCall &c = h.iterate;
    c.request = request;
    c.progressBase = progressBase;
    c.progressEnd = progressEnd;
    c.src = src;
    c.area = area;
    c.refcon = refcon;
    c.routine = routine;
    c.dst = dst;
    // The render frees its context before it returns, so refcon dangles by the time a test looks.
    // The copy has to be made here.
    c.context = std::make_unique<fraywick::EdgeContext>(
        *static_cast<const fraywick::EdgeContext *>(refcon));
    // The shape fields stay usable after the render, but the pointers still lead into the render's
    // own block. They are kept for the offset and for null checks.
    c.tables = c.context->tables;
    // Measured from refcon, the original context, because the copy lives at another address and
    // would give a meaningless distance. Without tables the offset is 0.
    c.contextOffset =
        c.tables.cubicX == nullptr
            ? 0
            : static_cast<std::size_t>(reinterpret_cast<const char *>(c.tables.cubicX) -
                                       static_cast<const char *>(refcon));
    // Clears the copied pointers so that nothing reading the saved context can follow them into
    // freed memory.
    c.context->tables = fraywick::WalkTables{};
    return h.iterateCode;
  }
};

using Log = std::vector<std::string>;
// The log of a render with an edge type from 1 to 8 and a positive border radius. A zero radius
// drops the middle two calls, and an edge type outside the range drops the last.
const Log kFullRender = {"copyRaster", "getHostCallback", "borderPass", "iteratePixels"};

// Reads the last four of the twelve bytes in the machine's own byte order. On a little-endian
// machine 00 48 00 00 is 0x4800 = 18432, which is 96 * 64 * 3.
std::int32_t progressEndOf(const std::array<std::uint8_t, 12> &bytes) {
  std::int32_t v = 0;
  std::memcpy(&v, bytes.data() + 8, 4);
  return v;
}

TEST(RenderFrameWorked, CallsTheHostInOrderWithTheGivenArguments) {
  for (std::int32_t type = 1; type <= 8; ++type) {
    SCOPED_TRACE(type);
    auto host = std::make_unique<FakeHost>();
    host->set(ParamIndex::EdgeType, type);
    host->set(ParamIndex::RandomSeed, 4242);
    host->set(ParamIndex::Evolution, 100 * kOne);
    const fx::HostReply replyBefore = host->reply;
    ASSERT_EQ(host->render(), 0);
    EXPECT_EQ(host->log, kFullRender);

    const fx::Raster *input = &host->defs[0].u.layer.raster;
    EXPECT_EQ(host->copySrc, input);
    EXPECT_EQ(host->copyDst, &host->output);
    EXPECT_TRUE(host->copyRectsNull);

    EXPECT_EQ(host->callbackRef, host.get());
    EXPECT_EQ(host->callbackSetting, 0x5E77);
    EXPECT_EQ(host->callbackId, 1);
    EXPECT_EQ(host->callbackFlags, -2);

    const BorderCall &b = host->border;
    EXPECT_EQ(b.request, &host->request);
    EXPECT_EQ(b.reply, &host->reply);
    EXPECT_EQ(b.output, &host->output);
    // Types 7 and 8 add 1 to the Border before the resolution ratio is applied: (8 + 1) * 1/1 = 9.
    EXPECT_EQ(b.radius, type >= 7 ? 9.0 : 8.0);
    EXPECT_EQ(b.mode, (type == 1 || type == 2 || type == 4) ? 111 : 97);
    const std::array<std::uint8_t, 12> progress = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x48, 0, 0};
    EXPECT_EQ(b.progress, progress);  // start 0, bytes 4-7 zero, end 96 * 64 * 3

    const IterateCall &it = host->iterate;
    EXPECT_EQ(it.request, &host->request);
    EXPECT_EQ(it.progressBase, 0);
    EXPECT_EQ(it.progressEnd, 64);
    EXPECT_EQ(it.src, input);
    EXPECT_EQ(it.area, nullptr);
    EXPECT_EQ(it.dst, &host->output);
    EXPECT_NE(it.refcon, nullptr);

    // The context the routines read: the settings of these values.
    const fraywick::EdgeSettings s = fraywick::computeEdgeSettings(host->values());
    EXPECT_EQ(it.routine, s.routine);
    const fraywick::EdgeContext &ctx = *it.context;
    EXPECT_EQ(ctx.gain, s.gain);
    EXPECT_EQ(ctx.bias, s.bias);
    EXPECT_EQ(ctx.invHeight, s.invHeight);
    EXPECT_EQ(ctx.freqX, s.freqX);
    EXPECT_EQ(ctx.freqY, s.freqY);
    EXPECT_EQ(ctx.octaves, s.octaves);
    EXPECT_EQ(ctx.phaseX, s.phaseX);
    EXPECT_EQ(ctx.phaseY, s.phaseY);
    EXPECT_EQ(ctx.influence, s.influence);
    EXPECT_EQ(std::memcmp(&ctx.edgeColor, &host->defs[2].u.color.value, 4), 0);
    EXPECT_EQ(ctx.effectRef, host.get());
    EXPECT_EQ(ctx.request, &host->request);
    // Evolution is 100 degrees. The whole quarter turn, 90 * 65536 = 5898240, is added to the seed
    // 4242 to make the key, and the remaining 10 degrees become the fraction 10/90 of the next
    // quarter turn.
    auto lattice = std::make_unique<fraywick::Lattice>();
    fraywick::buildLattice(4242 + 5898240, fraywick::kQuarterTurn, fraywick::kDefaultCycle,
                           10.0 * kOne / 5898240.0, *lattice);
    // A byte comparison, so the lattice must be the same to the last bit, not merely close.
    EXPECT_EQ(std::memcmp(lattice->v, ctx.lattice.v, sizeof(lattice->v)), 0);

    // The render writes nothing into the reply.
    EXPECT_EQ(std::memcmp(&replyBefore, &host->reply, sizeof(fx::HostReply)), 0);
  }
}

// Every value comes from its own record and field: distinct values in all of
// them must reach the context exactly as the settings make them.
TEST(RenderFrameWorked, ReadsEveryValueFromItsRecord) {
  // These three types differ in how they are set up: type 2 uses border mode 111, type 5 walks the
  // bilinear form and type 8 widens the border by 1.
  for (const std::int32_t type : {2, 5, 8}) {
    SCOPED_TRACE(type);
    FakeHost host;
    host.setLayer(120, 70);
    host.set(ParamIndex::EdgeType, type);
    host.defs[2].u.color.value = fx::Pixel8{1, 2, 3, 4};
    host.set(ParamIndex::Border, 3 * kOne + 5);
    host.set(ParamIndex::EdgeSharpness, kOne / 2 + 7);
    host.set(ParamIndex::FractalInfluence, kOne / 3);
    host.set(ParamIndex::Scale, 77 * kOne + 11);
    host.set(ParamIndex::StretchWidthOrHeight, -2 * kOne - 13);
    host.defs[8].u.point.valueX = 5 * kOne + 17;
    host.defs[8].u.point.valueY = -9 * kOne - 19;
    host.set(ParamIndex::Complexity, 4);
    host.set(ParamIndex::Evolution, -200 * kOne + 23);
    host.set(ParamIndex::CycleEvolution, 0x0102);  // on: the lowest byte is 2
    host.set(ParamIndex::CycleRevolutions, 3);
    host.set(ParamIndex::RandomSeed, 999);
    host.request.resolutionScaleX = {2, 3};
    ASSERT_EQ(host.render(), 0);
    const fraywick::EdgeSettings s = fraywick::computeEdgeSettings(host.values());
    // 23592960 is 360 * 65536, one full turn. Stopping here if the cycle is not three turns makes
    // sure the checkbox and the revolutions really took part in the values compared below.
    ASSERT_EQ(s.cycle, 3 * 23592960);
    const fraywick::EdgeContext &ctx = *host.iterate.context;
    EXPECT_EQ(host.border.radius, s.radius);
    EXPECT_EQ(host.border.mode, s.borderMode);
    EXPECT_EQ(ctx.gain, s.gain);
    EXPECT_EQ(ctx.bias, s.bias);
    EXPECT_EQ(ctx.invHeight, s.invHeight);
    EXPECT_EQ(ctx.freqX, s.freqX);
    EXPECT_EQ(ctx.freqY, s.freqY);
    EXPECT_EQ(ctx.octaves, s.octaves);
    EXPECT_EQ(ctx.phaseX, s.phaseX);
    EXPECT_EQ(ctx.phaseY, s.phaseY);
    EXPECT_EQ(ctx.influence, s.influence);
    EXPECT_EQ(std::memcmp(&ctx.edgeColor, &host.defs[2].u.color.value, 4), 0);
    auto lattice = std::make_unique<fraywick::Lattice>();
    fraywick::buildLattice(s.keyAngle, fraywick::kQuarterTurn, s.cycle, s.fraction, *lattice);
    EXPECT_EQ(std::memcmp(lattice->v, ctx.lattice.v, sizeof(lattice->v)), 0);
  }
}

TEST(RenderFrameWorked, RoutinePerEdgeType) {
  const fx::PixelRoutine expected[] = {fraywick::pixelRoughen,   fraywick::pixelRoughenColor,
                                       fraywick::pixelCut,       fraywick::pixelSpiky,
                                       fraywick::pixelRusty,     fraywick::pixelRustyColor,
                                       fraywick::pixelPhotocopy, fraywick::pixelPhotocopyColor};
  for (std::int32_t type = 1; type <= 8; ++type) {
    FakeHost host;
    host.set(ParamIndex::EdgeType, type);
    ASSERT_EQ(host.render(), 0);
    EXPECT_EQ(host.iterate.routine, expected[type - 1]) << type;
  }
}

TEST(RenderFrameWorked, BorderPassOnlyForAPositiveRadius) {
  struct Case {
    std::int32_t type;
    std::int32_t border;
    std::int32_t num;
    std::uint32_t den;
    bool pass;
    double radius;
  };
  // The radius is Border, plus 1 for types 7 and 8, times num/den. Type 8 with Border 0 at 1/2
  // gives (0 + 1) * 0.5 = 0.5, so the pass runs even though the slider is at zero.
  const Case cases[] = {
      {1, 0, 1, 1, false, 0.0},         {3, 0, 1, 1, false, 0.0}, {6, 0, 1, 1, false, 0.0},
      {7, 0, 1, 1, true, 1.0},          {8, 0, 1, 2, true, 0.5},  {1, 8 * kOne, 1, 2, true, 4.0},
      {1, 1, 1, 1, true, 1.0 / kOne},    // the smallest positive Border
      {2, 8 * kOne, -1, 1, false, 0.0},  // a negative ratio
      {7, -kOne, 1, 1, false, 0.0},      // Border -1 plus 1 is 0
      {0, 8 * kOne, 1, 1, true, 8.0},    // no routine, but still the pass
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " border " << c.border);
    FakeHost host;
    host.set(ParamIndex::EdgeType, c.type);
    host.set(ParamIndex::Border, c.border);
    host.request.resolutionScaleX = {c.num, c.den};
    ASSERT_EQ(host.render(), 0);
    // Needs both the fetch as second call and a request recorded by the pass itself, so fetching
    // the callback without calling it does not count.
    const bool fetched =
        host.log.size() > 1 && host.log[1] == "getHostCallback" && host.border.request != nullptr;
    EXPECT_EQ(fetched, c.pass);
    if (c.pass) {
      EXPECT_EQ(host.border.radius, c.radius);
    }
    const bool iterated = !host.log.empty() && host.log.back() == "iteratePixels";
    EXPECT_EQ(iterated, c.type >= 1 && c.type <= 8);
  }
}

TEST(RenderFrameWorked, EdgeTypeOutsideTheRangeRunsNoRoutine) {
  for (const std::int32_t type : {0, 9, -1, 1000}) {
    SCOPED_TRACE(type);
    FakeHost host;
    host.set(ParamIndex::EdgeType, type);
    EXPECT_EQ(host.render(), 0);
    EXPECT_EQ(host.log, (Log{"copyRaster", "getHostCallback", "borderPass"}));
    EXPECT_EQ(host.border.mode, 97);
    // Even with a failing iterator nothing is called.
    host.log.clear();
    // Would come back as the render's result if the iterator were called. With Border 0 the border
    // pass is gone as well, which leaves the copy alone.
    host.iterateCode = 13;
    host.set(ParamIndex::Border, 0);
    EXPECT_EQ(host.render(), 0);
    EXPECT_EQ(host.log, Log{"copyRaster"});
  }
}

TEST(RenderFrameWorked, HostFailuresAreReturnedUnchanged) {
  struct Case {
    const char *what;
    // Pointer to the member of FakeHost that holds the failing service's code, so one loop can
    // make any of the four services fail.
    fx::Err FakeHost::*code;
    fx::Err value;
    Log calls;
  };
  // The codes differ from service to service, so a result taken from the wrong call would show.
  // Each expected log ends at the failing call: nothing may run after it.
  const Case cases[] = {
      {"copy", &FakeHost::copyCode, 7, {"copyRaster"}},
      {"copy, negative", &FakeHost::copyCode, -1, {"copyRaster"}},
      {"callback", &FakeHost::callbackCode, 9, {"copyRaster", "getHostCallback"}},
      {"border pass", &FakeHost::borderCode, 11, {"copyRaster", "getHostCallback", "borderPass"}},
      {"iteration", &FakeHost::iterateCode, 13, kFullRender},
      {"iteration, large", &FakeHost::iterateCode, 0x7FFFFFFF, kFullRender},
  };
  for (const Case &c : cases) {
    for (std::int32_t type = 1; type <= 8; ++type) {
      SCOPED_TRACE(testing::Message() << c.what << " type " << type);
      FakeHost host;
      host.set(ParamIndex::EdgeType, type);
      host.*c.code = c.value;
      EXPECT_EQ(host.render(), c.value);
      EXPECT_EQ(host.log, c.calls);
    }
  }
}

TEST(RenderFrameWorked, EmptyBorderSlotIsNotCalled) {
  FakeHost host;
  host.emptySlot = true;
  // Success with nothing in the slot is treated like a missing record. The log below ends at the
  // fetch, so the null pointer was not called.
  EXPECT_EQ(host.render(), fx::kErrMissingRecord);
  EXPECT_EQ(host.log, (Log{"copyRaster", "getHostCallback"}));
}

TEST(RenderFrameWorked, FailedContextAllocationReturnsOutOfMemory) {
  FakeHost host;
  host.set(ParamIndex::EdgeType, 7);  // would run the border pass even at Border 0
  // Both the block with the walk tables and the bare context refused.
  gRefuseContextNews = 2;
  EXPECT_EQ(host.render(), fx::kErrOutOfMemory);
  // Both refusals were used up, which shows that the render tried the smaller block after the
  // larger one was refused.
  EXPECT_EQ(gRefuseContextNews.load(), 0);
  gRefuseContextNews = 0;
  // The context is allocated after the copy but before the border callback is fetched, so the host
  // sees no border pass for a render that cannot finish.
  EXPECT_EQ(host.log, Log{"copyRaster"});
  // The next render allocates again.
  host.log.clear();
  EXPECT_EQ(host.render(), 0);
  EXPECT_EQ(host.log, kFullRender);
}

// The walk tables live in the context's own block, right after it, and
// cover the pixels the host iterates, for the walk of the render's type.
TEST(RenderFrameWorked, WalkTablesCoverTheOutputInTheContextsBlock) {
  for (std::int32_t type = 1; type <= 8; ++type) {
    SCOPED_TRACE(type);
    FakeHost host;
    host.setLayer(50, 30);
    host.set(ParamIndex::EdgeType, type);
    host.set(ParamIndex::Complexity, 3);
    ASSERT_EQ(host.render(), 0);
    const fraywick::EdgeSettings s = fraywick::computeEdgeSettings(host.values());
    const fraywick::WalkTables &t = host.iterate.tables;
    EXPECT_EQ(t.width, 50);
    EXPECT_EQ(t.height, 30);
    EXPECT_EQ(t.octaves, s.octaves);
    EXPECT_EQ(t.form, s.walkForm);
    // States the form by edge type directly, since the line above compares with
    // computeEdgeSettings and would agree with it even if both were wrong.
    EXPECT_EQ(t.form == fraywick::WalkForm::Bilinear, type == 5 || type == 6);
    // The tables may not overlap the context, and the gap after it must stay below 64 bytes, which
    // leaves room for alignment padding.
    EXPECT_GE(host.iterate.contextOffset, sizeof(fraywick::EdgeContext));
    EXPECT_LT(host.iterate.contextOffset, sizeof(fraywick::EdgeContext) + 64);
  }
}

// Refused the larger block, the render still runs, with a bare context
// (its routines then form every value per pixel): still one allocation
// that succeeds.
TEST(RenderFrameWorked, RefusedTablesLeaveABareContext) {
  FakeHost host;
  host.set(ParamIndex::EdgeType, 1);
  gRefuseContextNews = 1;
  const int before = gNothrowNews.load();
  EXPECT_EQ(host.render(), 0);
  EXPECT_EQ(gRefuseContextNews.load(), 0);
  gRefuseContextNews = 0;
  // One refused attempt and one that succeeded, as the counter includes both.
  EXPECT_EQ(gNothrowNews.load() - before, 2);
  EXPECT_EQ(host.log, kFullRender);
  EXPECT_EQ(host.iterate.tables.width, 0);
  EXPECT_EQ(host.iterate.tables.cubicX, nullptr);
}

TEST(RenderFrameWorked, EveryEdgeTypeAllocatesOneContextPerRender) {
  for (std::int32_t type = 1; type <= 8; ++type) {
    SCOPED_TRACE(type);
    FakeHost host;
    host.set(ParamIndex::EdgeType, type);
    host.set(ParamIndex::Border, 6 * kOne);
    const int before = gNothrowNews.load();
    EXPECT_EQ(host.render(), 0);
    // The fake's strings, vectors and make_unique calls use the throwing operator new and are not
    // counted, so the 1 is the render's own.
    EXPECT_EQ(gNothrowNews.load() - before, 1);
  }
}

TEST(RenderFrameWorked, IterationProgressEndIsTheSignExtendedLow16BitsOfTheHeight) {
  struct Case {
    std::int32_t height;
    std::int32_t end;
  };
  // Heights from 32768 up have bit 15 set and turn negative: 40000 - 65536 = -25536. At 65600 the
  // high bits drop away and 65600 - 65536 = 64 remains.
  const Case cases[] = {{64, 64},    {0, 0},     {32767, 32767}, {32768, -32768}, {40000, -25536},
                        {65535, -1}, {65536, 0}, {65600, 64},    {-1, -1},        {0x7FFFFFFF, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.height);
    FakeHost host;
    host.setLayer(10, 64);
    host.output.height = c.height;  // the output's height, not the input's
    ASSERT_EQ(host.render(), 0);
    EXPECT_EQ(host.iterate.progressEnd, c.end);
    // Stays at the input's 10 x 64 whatever the output's height is: the two progress ends come
    // from different rasters.
    EXPECT_EQ(progressEndOf(host.border.progress), 10 * 64 * 3);
  }
}

TEST(RenderFrameWorked, EmptyLayersStillRunEveryStep) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
  };
  for (const Case &c : {Case{0, 64}, Case{96, 0}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    FakeHost host;
    host.setLayer(c.width, c.height);
    EXPECT_EQ(host.render(), 0);
    // The radius depends on the Border and not on the layer's size, so the border pass still runs
    // at 0 x 0, with a progress end of 0.
    EXPECT_EQ(host.log, kFullRender);
    EXPECT_EQ(progressEndOf(host.border.progress), 0);
  }
}

TEST(RenderFrameWorked, BorderProgressEndWrapsForHugeLayers) {
  FakeHost host;
  host.setLayer(40000, 40000);
  ASSERT_EQ(host.render(), 0);
  // 40000 * 40000 * 3 = 4800000000 does not fit in 32 bits; less 4294967296 it leaves 505032704.
  EXPECT_EQ(progressEndOf(host.border.progress), 505032704);
  EXPECT_EQ(host.iterate.progressEnd, -25536);
}

TEST(RenderFrameWorked, MissingRecordsAreNotTouched) {
  {
    FakeHost host;
    EXPECT_EQ(fraywick::renderFrame(nullptr, &host.reply, host.params.data(), &host.output),
              fx::kErrMissingRecord);
    EXPECT_EQ(fraywick::renderFrame(&host.request, &host.reply, nullptr, &host.output),
              fx::kErrMissingRecord);
    EXPECT_EQ(fraywick::renderFrame(&host.request, &host.reply, host.params.data(), nullptr),
              fx::kErrMissingRecord);
    host.request.utils = nullptr;
    EXPECT_EQ(host.render(), fx::kErrMissingRecord);
    // None of the four refusals reached the host, so the records are checked before the copy.
    EXPECT_TRUE(host.log.empty());
  }
  // Every parameter the render reads; the group's start and end are not read.
  for (std::size_t i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    FakeHost host;
    host.params[i] = nullptr;
    const bool read = i != 11 && i != 15;
    EXPECT_EQ(host.render(), read ? fx::kErrMissingRecord : 0);
    EXPECT_EQ(host.log, read ? Log{} : kFullRender);
  }
  // The reply is only handed on to the border pass.
  FakeHost host;
  // The reply is the one record that may be null: the render succeeds and the border pass receives
  // the null as it is.
  EXPECT_EQ(fraywick::renderFrame(&host.request, nullptr, host.params.data(), &host.output), 0);
  EXPECT_EQ(host.border.reply, nullptr);
}

TEST(RenderFrameWorked, CycleAndCheckboxReachTheLattice) {
  // Cycle Evolution on with 3 revolutions: 10 and 1090 degrees render the
  // same lattice; the checkbox counts by its lowest byte only.
  auto latticeAt = [](std::int32_t checkbox, std::int32_t degrees) {
    FakeHost host;
    host.set(ParamIndex::CycleEvolution, checkbox);
    host.set(ParamIndex::CycleRevolutions, 3);
    host.set(ParamIndex::Evolution, degrees * kOne);
    EXPECT_EQ(host.render(), 0);
    // The fake is destroyed when the lambda returns, so the lattice is copied out first.
    auto l = std::make_unique<fraywick::Lattice>(host.iterate.context->lattice);
    return l;
  };
  const auto on10 = latticeAt(1, 10);
  const auto on1090 = latticeAt(1, 1090);
  // 0x100 has a lowest byte of 0 and so counts as off. With cycling on, three revolutions are 1080
  // degrees and 1090 wraps to 10; with it off the wrap at 1080 does not happen, and the lattice
  // must differ.
  const auto high1090 = latticeAt(0x100, 1090);
  EXPECT_EQ(std::memcmp(on10->v, on1090->v, sizeof(on10->v)), 0);
  EXPECT_NE(std::memcmp(on10->v, high1090->v, sizeof(on10->v)), 0);
}

}  // namespace
