// Commands 13 and 14: which state the two dependent controls are given, the
// copies sent, the host calls in order, and every way the suite can fail.
#include "params/refresh_controls.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fake_params_host.h"
#include "host/commands.h"

// Drives the module's refresh of two dependent controls against a fake host and checks what it
// sends back. The tests prepare a set of host definitions, call the refresh directly, then compare
// the recorded updates, the call log and the reply. The first two parameterized suites vary one
// driving value and look at the update it decides, while the outcome table takes away services,
// texts, global data or definitions to pin the failure paths. The last test goes through the entry
// point declared here, so that command dispatch and the return code are covered too. Host and
// definitions must be set up before the call, because the checks read only what that call left
// behind.
extern "C" fx::Err EffectMain(std::uint32_t command, fx::HostRequest *request, fx::HostReply *reply,
                              fx::ParamDef **params, fx::Raster *output);

namespace paramstest {
namespace {

// These must match the text the fake host logs, character for character, including the suite
// version at the end. They are defined ahead of the vectors built from them, since constants in
// one source file are initialized in the order they appear.
const std::string kAcquire = "acquireSuite(Quon Param Utils Suite, 2)";
const std::string kRelease = "releaseSuite(Quon Param Utils Suite, 2)";

// The host's current definitions: every byte set to something distinctive,
// so a copy that is not whole shows, and uiFlags holding host bits besides
// the disabled one.
class HostParams {
 public:
  // The driving values are written last because the byte pattern covers the whole record and would
  // overwrite them. Edge type 1 with checkbox 0 leaves both dependent controls disabled, so a test
  // has to opt in to an enabled one.
  HostParams() {
    for (std::size_t i = 0; i < defs_.size(); ++i) {
      auto *bytes = reinterpret_cast<std::uint8_t *>(&defs_[i]);
      for (std::size_t b = 0; b < sizeof(fx::ParamDef); ++b) {
        // The cast keeps the sum modulo 256. Neighbouring bytes differ by 11 and neighbouring
        // records by 37, so a shifted copy or one taken from the wrong definition does not match:
        // byte 0 is 75 in record 2 and 112 in record 3.
        bytes[b] = static_cast<std::uint8_t>(i * 37 + b * 11 + 1);
      }
      // Bits 31, 5 and 0 are set. The expected copies carry either 0x20 or 0, so a module that
      // merely toggled bit 5 and kept the other two would fail.
      defs_[i].uiFlags = 0x80000021u;
      pointers_[i] = &defs_[i];
    }
    setEdgeType(1);
    setCycle(0);
  }
  // Index 1 drives the control at index 2, and index 12 below drives the one at index 13.
  void setEdgeType(std::int32_t value) { defs_[1].u.popup.value = value; }
  void setCycle(std::int32_t value) { defs_[12].u.checkbox.value = value; }
  fx::ParamDef **array() { return pointers_.data(); }
  const fx::ParamDef &def(std::size_t index) const { return defs_[index]; }
  // Clears the pointer but keeps the record, so the module sees a missing definition while def()
  // still works for the test.
  void drop(std::size_t index) { pointers_[index] = nullptr; }

 private:
  std::array<fx::ParamDef, 16> defs_{};
  // These point into defs_ of the object that was constructed. A copied HostParams keeps pointers
  // to the original's records, so a copy may serve as a snapshot through def() but not through
  // array().
  std::array<fx::ParamDef *, 16> pointers_{};
};

std::vector<std::uint8_t> bytesOf(const fx::ParamDef &def) {
  std::vector<std::uint8_t> bytes(sizeof def);
  std::memcpy(bytes.data(), &def, sizeof def);
  return bytes;
}

// The copy must equal the host's definition in every byte but uiFlags,
// which holds exactly `uiFlags`.
void expectCopy(const FakeParamsHost::Update &update, const fx::ParamDef &hostDef,
                std::uint32_t uiFlags) {
  // Checked separately from the byte comparison so that a wrong flag value is reported as such
  // instead of as two differing byte vectors.
  EXPECT_EQ(update.def.uiFlags, uiFlags);
  fx::ParamDef want = hostDef;
  want.uiFlags = uiFlags;
  EXPECT_EQ(bytesOf(update.def), bytesOf(want));
}

// A value of 0x20 in edgeColorFlags means the control is expected disabled, and 0 means enabled.
struct EdgeTypeCase {
  std::int32_t edgeType;
  std::uint32_t edgeColorFlags;
};

class RefreshEdgeColor : public ::testing::TestWithParam<EdgeTypeCase> {};

TEST_P(RefreshEdgeColor, IsEnabledOnlyForTheTintingEdgeTypes) {
  const EdgeTypeCase c = GetParam();
  FakeParamsHost host;
  HostParams params;
  params.setEdgeType(c.edgeType);
  // A snapshot for the last check: the module gets pointers to the live records and could write
  // through them.
  const HostParams before = params;
  fraywick::refreshControls(&host.request, &host.reply, params.array());
  // Both updates are sent even though this suite varies just the first driver. The assertion stops
  // the test before updates[0] is read from an empty list.
  ASSERT_EQ(host.updates.size(), 2u);
  EXPECT_EQ(host.updates[0].index, 2);
  expectCopy(host.updates[0], params.def(2), c.edgeColorFlags);
  EXPECT_EQ(bytesOf(params.def(2)), bytesOf(before.def(2)));  // the host's record untouched
}

// Within the run from -1 to 9, the values 2, 6 and 8 enable the control, and the values next to
// them show that no range test would do. 0x102 must stay disabled although its low byte is 2, so
// the popup value is compared as a whole, unlike the checkbox.
INSTANTIATE_TEST_SUITE_P(Values, RefreshEdgeColor,
                         ::testing::Values(EdgeTypeCase{-1, 0x20}, EdgeTypeCase{0, 0x20},
                                           EdgeTypeCase{1, 0x20}, EdgeTypeCase{2, 0},
                                           EdgeTypeCase{3, 0x20}, EdgeTypeCase{4, 0x20},
                                           EdgeTypeCase{5, 0x20}, EdgeTypeCase{6, 0},
                                           EdgeTypeCase{7, 0x20}, EdgeTypeCase{8, 0},
                                           EdgeTypeCase{9, 0x20},
                                           EdgeTypeCase{0x102, 0x20}));  // low byte 2

struct CycleCase {
  std::int32_t checkbox;
  std::uint32_t revolutionsFlags;
};

class RefreshCycleRevolutions : public ::testing::TestWithParam<CycleCase> {};

TEST_P(RefreshCycleRevolutions, FollowsTheLowestByteOfTheCheckbox) {
  const CycleCase c = GetParam();
  FakeParamsHost host;
  HostParams params;
  params.setCycle(c.checkbox);
  const HostParams before = params;
  // Edge type stays at 1 here, so the first update is always the disabled one and the checkbox
  // alone decides the second.
  fraywick::refreshControls(&host.request, &host.reply, params.array());
  ASSERT_EQ(host.updates.size(), 2u);
  EXPECT_EQ(host.updates[1].index, 13);
  expectCopy(host.updates[1], params.def(13), c.revolutionsFlags);
  EXPECT_EQ(bytesOf(params.def(13)), bytesOf(before.def(13)));
}

// The low byte decides and the upper three are ignored: 256 and -256 both end in 0x00 and disable,
// while 0x101 ends in 0x01 and enables. Any nonzero low byte counts, as 0xFF shows, so testing for
// exactly 1 would break the last two rows.
INSTANTIATE_TEST_SUITE_P(Values, RefreshCycleRevolutions,
                         ::testing::Values(CycleCase{0, 0x20}, CycleCase{1, 0},
                                           CycleCase{256, 0x20}, CycleCase{0x101, 0},
                                           CycleCase{-256, 0x20}, CycleCase{0xFF, 0},
                                           CycleCase{-1, 0}));

// Missing one of the four definitions must suppress both updates, even when the other pair is
// complete.
enum class ParamsGiven { All, NullArray, NoEdgeType, NoEdgeColor, NoCheckbox, NoRevolutions };

// Two ways for global data to be missing: no handle at all, or a handle that leads to no block.
// The expected result is the same for both, with no string lookups and built-in fallback texts.
enum class GlobalDataGiven { Present, NullHandle, HandleWithoutBlock };

// The rows below fill this by position. The two neighbouring bools would swap without a compile
// error, so keep the member order and the rows in step.
struct Outcome {
  const char *what;
  bool suites;
  bool acquireLeavesNull;
  // Numbers of the strings the host answers with null. Text 17 belongs to a failed acquire and
  // text 18 to a failed release.
  std::set<std::int32_t> nullStrings;
  GlobalDataGiven globalData;
  ParamsGiven params;
  std::vector<std::string> log;
  // A sent pair of updates adds 0x20000, giving 0x20001, and a suite error message adds 0x100,
  // giving 0x101. With neither, the value stays 0x1.
  std::uint32_t flags;  // the host's 0x1 plus what the module sets
  const char *message;
};

class RefreshOutcome : public ::testing::TestWithParam<Outcome> {};

TEST_P(RefreshOutcome, CallsAndReplyMatchTheHostsAbilities) {
  const Outcome &c = GetParam();
  FakeParamsHost host;
  HostParams params;
  // Edge type 6 and a ticked checkbox enable both controls, so the copies must carry flags 0,
  // which differs from what the HostParams defaults would give.
  params.setEdgeType(6);
  params.setCycle(1);
  if (!c.suites) host.removeSuites();
  host.acquireLeavesNull = c.acquireLeavesNull;
  host.nullStrings = c.nullStrings;
  if (c.globalData == GlobalDataGiven::NullHandle) host.removeGlobalData();
  if (c.globalData == GlobalDataGiven::HandleWithoutBlock) host.globalMaster = nullptr;
  fx::ParamDef **array = params.array();
  switch (c.params) {
    case ParamsGiven::All:
      break;
    case ParamsGiven::NullArray:
      array = nullptr;
      break;
    case ParamsGiven::NoEdgeType:
      params.drop(1);
      break;
    case ParamsGiven::NoEdgeColor:
      params.drop(2);
      break;
    case ParamsGiven::NoCheckbox:
      params.drop(12);
      break;
    case ParamsGiven::NoRevolutions:
      params.drop(13);
      break;
  }
  fraywick::refreshControls(&host.request, &host.reply, array);
  // The log is compared whole, so a row without updateParamUi entries also proves that nothing was
  // sent.
  EXPECT_EQ(host.log, c.log);
  EXPECT_EQ(host.reply.flags, c.flags);
  EXPECT_STREQ(host.reply.message, c.message);
  // Keyed on the expected flags, not the actual ones, so a module that fails to set the bit cannot
  // skip these checks.
  if (c.flags & 0x20000u) {
    ASSERT_EQ(host.updates.size(), 2u);
    expectCopy(host.updates[0], params.def(2), 0);
    expectCopy(host.updates[1], params.def(13), 0);
  }
}

const char *const kUntouched = "untouched";
const std::string kFormatAcquire = "formatText(message, Failed to acquire suite.)";
const std::string kFormatRelease = "formatText(message, Failed to release suite.)";
const std::string kFallbackAcquire = "formatText(message, Not able to acquire KeloFX Suite.)";
const std::string kFallbackRelease = "formatText(message, Not able to release KeloFX Suite.)";
// With a definition missing the suite is still acquired and released, and both texts are still
// fetched. The missing definition is no error: the flags stay 0x1 and no message is written.
const std::vector<std::string> kObtainedWithoutUpdates = {"getString(17)", kAcquire,
                                                          "getString(18)", kRelease};

// The release step runs even after a failed acquire, and its message replaces the earlier one,
// which is why rows without a suite service end with the release text. When acquire succeeds but
// yields null, the release itself works and the acquire text remains. Each step picks its text
// independently, so lacking text 18 alone changes just the release message.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefreshOutcome,
    ::testing::Values(
        Outcome{"SuiteObtained",
                true,
                false,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::All,
                {"getString(17)", kAcquire, "updateParamUi(2)", "updateParamUi(13)",
                 "getString(18)", kRelease},
                0x20001,
                kUntouched},
        Outcome{"AcquireLeavesNull",
                true,
                true,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::All,
                {"getString(17)", kAcquire, kFormatAcquire, "getString(18)", kRelease},
                0x101,
                "Failed to acquire suite."},
        Outcome{"AcquireLeavesNullWithoutText17",
                true,
                true,
                {17, 18},
                GlobalDataGiven::Present,
                ParamsGiven::All,
                {"getString(17)", kAcquire, kFallbackAcquire, "getString(18)", kRelease},
                0x101,
                "Not able to acquire KeloFX Suite."},
        Outcome{"NoSuiteService",
                false,
                false,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::All,
                {"getString(17)", kFormatAcquire, "getString(18)", kFormatRelease},
                0x101,
                "Failed to release suite."},
        Outcome{"NoSuiteServiceNoTexts",
                false,
                false,
                {17, 18},
                GlobalDataGiven::Present,
                ParamsGiven::All,
                {"getString(17)", kFallbackAcquire, "getString(18)", kFallbackRelease},
                0x101,
                "Not able to release KeloFX Suite."},
        Outcome{"NoSuiteServiceNoText18",
                false,
                false,
                {18},
                GlobalDataGiven::Present,
                ParamsGiven::All,
                {"getString(17)", kFormatAcquire, "getString(18)", kFallbackRelease},
                0x101,
                "Not able to release KeloFX Suite."},
        Outcome{"NoGlobalDataSuiteObtained",
                true,
                false,
                {},
                GlobalDataGiven::NullHandle,
                ParamsGiven::All,
                {kAcquire, "updateParamUi(2)", "updateParamUi(13)", kRelease},
                0x20001,
                kUntouched},
        Outcome{"NoGlobalDataNoSuiteService",
                false,
                false,
                {},
                GlobalDataGiven::NullHandle,
                ParamsGiven::All,
                {kFallbackAcquire, kFallbackRelease},
                0x101,
                "Not able to release KeloFX Suite."},
        Outcome{"GlobalHandleWithoutBlockAcquireLeavesNull",
                true,
                true,
                {},
                GlobalDataGiven::HandleWithoutBlock,
                ParamsGiven::All,
                {kAcquire, kFallbackAcquire, kRelease},
                0x101,
                "Not able to acquire KeloFX Suite."},
        Outcome{"NullParamsArray",
                true,
                false,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::NullArray,
                kObtainedWithoutUpdates,
                0x1,
                kUntouched},
        Outcome{"NullEdgeType",
                true,
                false,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::NoEdgeType,
                kObtainedWithoutUpdates,
                0x1,
                kUntouched},
        Outcome{"NullEdgeColor",
                true,
                false,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::NoEdgeColor,
                kObtainedWithoutUpdates,
                0x1,
                kUntouched},
        Outcome{"NullCheckbox",
                true,
                false,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::NoCheckbox,
                kObtainedWithoutUpdates,
                0x1,
                kUntouched},
        Outcome{"NullRevolutions",
                true,
                false,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::NoRevolutions,
                kObtainedWithoutUpdates,
                0x1,
                kUntouched},
        Outcome{"NullParamsNoSuiteService",
                false,
                false,
                {},
                GlobalDataGiven::Present,
                ParamsGiven::NullArray,
                {"getString(17)", kFormatAcquire, "getString(18)", kFormatRelease},
                0x101,
                "Failed to release suite."}),
    [](const ::testing::TestParamInfo<Outcome> &param) { return std::string(param.param.what); });

// A suite failure is reported through the reply's flags and message, while the return code stays 0
// for both commands.
TEST(RefreshCommands, AnswerZeroThroughTheEntryPointWhateverTheSuiteDid) {
  for (const std::uint32_t command :
       {fx::Command::RefreshParamUi, fx::Command::RefreshParamUiAlt}) {
    for (const bool suites : {true, false}) {
      SCOPED_TRACE("command " + std::to_string(command) + (suites ? " with" : " without") +
                   " suites");
      // Built anew for every combination, because flags, message and updates from one call would
      // otherwise leak into the next.
      FakeParamsHost host;
      HostParams params;
      params.setEdgeType(4);
      if (!suites) host.removeSuites();
      EXPECT_EQ(EffectMain(command, &host.request, &host.reply, params.array(), nullptr), 0);
      EXPECT_EQ(host.reply.flags, suites ? 0x20001u : 0x101u);
      // Both acquire and release fail without the service, and the release text is the one written
      // last.
      EXPECT_STREQ(host.reply.message, suites ? "untouched" : "Failed to release suite.");
      EXPECT_EQ(host.updates.size(), suites ? 2u : 0u);
    }
  }
}

}  // namespace
}  // namespace paramstest
