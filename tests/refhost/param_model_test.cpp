// The reference host's parameter model, holding the definitions the module
// really registers: lookups, typed setters with their ranges, raw values,
// control state, and the descriptions a tool prints.
#include "refhost/param_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/flags.h"
#include "host/services.h"
#include "params/register_params.h"
#include "refhost/errors.h"

namespace refhost {
namespace {

// Just enough host for DefineParams to fill a model.
const char *const kTexts[] = {
    "about",
    "Edge Type",
    "Roughen|Roughen Color|Cut|Spiky|Rusty|Rusty Color|Photocopy|Photocopy Color",
    "Edge Color",
    "Border",
    "Edge Sharpness",
    "Fractal Influence",
    "Scale",
    "Stretch Width or Height",
    "Offset (Turbulence)",
    "Complexity",
    "Evolution",
    "Evolution Options",
    " ",
    "Cycle Evolution",
    "Cycle (in Revolutions)",
    "Random Seed",
};

// Any index outside the 17 entries yields null rather than a read past the table, so a text added
// to kTexts needs the bound raised with it. The last two integers are ignored: one language and
// one table are enough here.
const char *getText(void *, std::int32_t index, std::int32_t, std::int32_t) {
  return index >= 0 && index < 17 ? kTexts[index] : nullptr;
}

// Copies without a length, so the destination must have room for the text and its terminator.
char *copyText(char *dst, const char *src) {
  return std::strcpy(dst, src);
}

// effectRef comes back as the model that SetUp put into the request. The index argument is
// ignored, so the order of the calls alone decides where each definition lands. The result of add
// is handed back to the registering code as its error.
fx::Err addToModel(void *effectRef, std::int32_t, const fx::ParamDef *def) {
  return static_cast<ParamModel *>(effectRef)->add(*def);
}

// Gives each test its own model filled by the module's real registration, so a test may overwrite
// values without affecting the next one. Tests that use bare indices rely on this layout: the
// layer at 0, a group from 11 to 15, and the values around and inside it.
class ParamModelTest : public ::testing::Test {
 protected:
  // The callbacks must be in place before registerParams, which reaches the model only through
  // them. A fatal failure here makes the framework skip the test body, so no test runs on a
  // half-filled model.
  void SetUp() override {
    utils_.copyText = copyText;
    request_.utils = &utils_;
    request_.getString = getText;
    request_.addParam = addToModel;
    request_.effectRef = &model;
    // Two levels of indirection: globalData leads to blockPointer_, which leads to tableRef_,
    // which is null. All three are members so that the addresses stay valid as long as the fixture
    // does.
    request_.globalData = &blockPointer_;
    ASSERT_EQ(fraywick::registerParams(&request_, &reply_), 0);
    // Fixes the last valid index at 15; the tests below use 16 as the first index that is out of
    // range.
    ASSERT_EQ(model.count(), 16);
  }

  // A missing name is reported but does not stop the test. The -1 returned then is an index the
  // setters refuse, so the calls that follow fail as ordinary expectations.
  std::int32_t at(const char *name) const {
    const auto index = model.find(name);
    EXPECT_TRUE(index.has_value()) << name;
    return index.value_or(-1);
  }
  // Reads the first four bytes of the union whatever the kind, so one helper serves sliders,
  // popups, angles and the checkbox. A fixed value comes back raw: 2.5 reads as 163840.
  std::int32_t value(std::int32_t index) const {
    std::int32_t v = 0;
    std::memcpy(&v, model.def(index).u.bytes, 4);
    return v;
  }

  ParamModel model;

 private:
  void *tableRef_ = nullptr;
  void *blockPointer_ = &tableRef_;
  // Value-initialized, so each callback and field that SetUp does not assign is null or zero.
  fx::HostUtils utils_{};
  fx::HostRequest request_{};
  fx::HostReply reply_{};
};

// Matching ignores case and surrounding blanks but needs the whole name: "  Border " is found,
// "Edge" is not. Group entries never match, and the checkbox, registered under a blank name,
// answers to its label instead.
TEST_F(ParamModelTest, FindsByRegisteredNameAndTheCheckboxByItsLabel) {
  const struct {
    const char *text;
    std::int32_t index;  // -1: not found
  } cases[] = {
      {"Edge Type", 1},
      {"edge type", 1},
      {"  Border ", 3},
      {"Cycle Evolution", 12},
      {"cycle evolution", 12},
      {"Cycle (in Revolutions)", 13},
      {"Random Seed", 14},  // the group end holds the same name but is not a value
      {"Evolution", 10},
      {"Evolution Options", -1},
      {" ", -1},
      {"", -1},
      {"Edge", -1},
      {"Offset (Turbulence)", 8},
  };
  for (const auto &c : cases) {
    // A miss becomes -1, which no real entry uses, so hits and misses share one comparison.
    const auto found = model.find(c.text);
    EXPECT_EQ(found.value_or(-1), c.index) << '"' << c.text << '"';
  }
}

// Pointers from array() must survive later additions. Storage that moved its elements while
// growing would leave earlier pointers dangling, so the model is filled to its limit and the first
// 16 addresses are compared again.
TEST_F(ParamModelTest, KeepsItsOwnCopiesBehindStablePointers) {
  // The module reuses one record for every registration: each copy must
  // still hold its own kind and name.
  EXPECT_EQ(model.def(1).kind, fx::Popup);
  EXPECT_STREQ(model.def(3).name, "Border");
  EXPECT_EQ(model.def(15).kind, fx::GroupEnd);
  fx::ParamDef **array = model.array();
  std::vector<fx::ParamDef *> before(array, array + model.count());
  // The array and def() must lead to the same records, so that a write through one is seen through
  // the other.
  for (std::int32_t i = 0; i < model.count(); ++i) EXPECT_EQ(before[i], &model.def(i));

  // A separate copy, so add is not given a reference into the storage it is extending. The
  // assertion in the loop also ends it: if add began to refuse early, the count would stop growing
  // and the loop would not finish.
  fx::ParamDef extra = model.def(3);
  while (model.count() < ParamModel::kMaxParams) ASSERT_EQ(model.add(extra), 0);
  // A full model refuses with an error and keeps its count.
  EXPECT_EQ(model.add(extra), kHostErrParamIndex);
  EXPECT_EQ(model.count(), ParamModel::kMaxParams);
  for (std::int32_t i = 0; i < 16; ++i) EXPECT_EQ(model.array()[i], before[i]) << i;

  // Clearing leaves one entry, the layer at index 0, so the count does not drop to zero.
  model.clear();
  EXPECT_EQ(model.count(), 1);
  EXPECT_FALSE(model.find("Border").has_value());
}

// Reads the raster through raw offsets instead of field names, which pins the binary layout: the
// union starts at 0x38 in the record, and width and height lie 0x24 and 0x28 into it, at 0x5C and
// 0x60.
TEST_F(ParamModelTest, LayerRasterSitsInlineAtIndexZero) {
  fx::Raster raster{};
  raster.width = 640;
  raster.height = 360;
  raster.rowBytes = 2560;
  model.setLayer(raster);
  const auto *bytes = reinterpret_cast<const unsigned char *>(model.array()[0]);
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::memcpy(&width, bytes + 0x38 + 0x24, 4);
  std::memcpy(&height, bytes + 0x38 + 0x28, 4);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 360);
  EXPECT_NE(model.setFromText(0, "1"), "");  // the layer is not a value
}

// One setter call and its outcome. The what text becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct SetCase {
  const char *what;
  const char *param;
  // Type-erased so that setters taking doubles, integers and texts fit one table. The index is
  // passed in at run time because it is looked up by name in the filled model.
  std::function<std::string(ParamModel &, std::int32_t)> set;
  std::vector<std::string> messageHas;  // empty: must succeed
  std::int32_t stored;                  // value at 0x38 afterwards (unchanged on refusal)
};

// Each row runs on a freshly registered model, so the value expected after a refusal is the
// registered default, such as 8 * 65536 for Border.
class ParamModelSetters : public ParamModelTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(ParamModelSetters, StoreOrRefuseWithNameAndRange) {
  const SetCase &c = GetParam();
  const std::int32_t index = at(c.param);
  const std::string message = c.set(model, index);
  // The setters report success as an empty message, and a refusal as text that must contain each
  // listed part.
  if (c.messageHas.empty()) {
    EXPECT_EQ(message, "");
  } else {
    for (const std::string &part : c.messageHas) {
      EXPECT_NE(message.find(part), std::string::npos) << "\"" << message << "\" lacks " << part;
    }
  }
  // Checked on both paths: a setter that stored first and validated afterwards would return the
  // right message and still fail here.
  EXPECT_EQ(value(index), c.stored);
}

// One unit in 16.16 fixed point.
constexpr std::int32_t kFixed = 65536;
// NaN compares false with both bounds, so a check written as "below min or above max" would let it
// through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The value is captured by copy, because the case runs long after this function has returned.
auto fixedTo(double v) {
  return [v](ParamModel &m, std::int32_t i) { return m.setFixed(i, v); };
}
// Takes 64 bits so that a value too wide for the record reaches the setter whole. 4294967298 is
// 2^32 + 2 and would wrap to 2, which is in range and also the default, so only the message
// reveals the mistake.
auto intTo(std::int64_t v) {
  return [v](ParamModel &m, std::int32_t i) { return m.setInt(i, v); };
}
// Popup values count from 1, so 0 is refused as well as 9.
auto popupTo(std::int32_t v) {
  return [v](ParamModel &m, std::int32_t i) { return m.setPopup(i, v); };
}
auto popupNamed(const char *v) {
  return [v](ParamModel &m, std::int32_t i) { return m.setPopupByName(i, v); };
}
// Degrees are stored in 16.16 with whole turns kept: 720 stays 720 * 65536, and -90.5 becomes
// -5931008.
auto angleTo(double v) {
  return [v](ParamModel &m, std::int32_t i) { return m.setAngleDegrees(i, v); };
}
// The text is read according to the entry's kind: "3" picks the third popup choice, while "0.75"
// on a fixed slider stores 49152.
auto textTo(const char *v) {
  return [v](ParamModel &m, std::int32_t i) { return m.setFromText(i, v); };
}

using Parts = std::vector<std::string>;

// The rounding rows tell nearest from truncation: 1.6 / 65536 must store 2 and 1.4 / 65536 must
// store 1, where truncation would give 1 for both. Border at 100 lies beyond its slider's end of
// 32 but within the valid 500, so only the valid range may refuse. An angle of 40000 does not fit
// 16.16, whose largest value is just under 32768.
INSTANTIATE_TEST_SUITE_P(
    Typed, ParamModelSetters,
    ::testing::Values(
        SetCase{"FixedInRange", "Border", fixedTo(2.5), {}, 163840},
        SetCase{"FixedAtValidMax", "Border", fixedTo(500), {}, 500 * kFixed},
        SetCase{"FixedBeyondSliderButValid", "Border", fixedTo(100), {}, 100 * kFixed},
        SetCase{"FixedAboveMax", "Border", fixedTo(500.001), Parts{"Border", "0 to 500"},
                8 * kFixed},
        SetCase{"FixedBelowMin", "Scale", fixedTo(9.99), Parts{"Scale", "10 to 1000"},
                100 * kFixed},
        SetCase{"FixedNegativeRange", "Stretch Width or Height", fixedTo(-100), {}, -100 * kFixed},
        SetCase{"FixedNaN", "Border", fixedTo(kNaN), Parts{"Border", "0 to 500"}, 8 * kFixed},
        SetCase{"FixedInfinite", "Border", fixedTo(kInf), Parts{"Border"}, 8 * kFixed},
        SetCase{"FixedBeyond16_16", "Border", fixedTo(1e300), Parts{"Border"}, 8 * kFixed},
        SetCase{"FixedRoundsUpToNearest", "Border", fixedTo(1.6 / 65536), {}, 2},
        SetCase{"FixedRoundsDownToNearest", "Border", fixedTo(1.4 / 65536), {}, 1},
        SetCase{"FixedOnIntSlider", "Complexity", fixedTo(3), Parts{"Complexity"}, 2},
        SetCase{"IntInRange", "Complexity", intTo(10), {}, 10},
        SetCase{"IntAboveMax", "Complexity", intTo(11), Parts{"Complexity", "1 to 10"}, 2},
        SetCase{"IntBelowMin", "Cycle (in Revolutions)", intTo(0),
                Parts{"Cycle (in Revolutions)", "1 to 88"}, 1},
        SetCase{"IntThatWouldWrap", "Complexity", intTo(4294967298LL), Parts{"1 to 10"}, 2},
        SetCase{"IntSeedMax", "Random Seed", intTo(100000), {}, 100000},
        SetCase{"IntOnFixedSlider", "Border", intTo(3), Parts{"Border"}, 8 * kFixed},
        SetCase{"PopupLast", "Edge Type", popupTo(8), {}, 8},
        SetCase{"PopupZero", "Edge Type", popupTo(0), Parts{"Edge Type", "1 to 8"}, 1},
        SetCase{"PopupNine", "Edge Type", popupTo(9), Parts{"Edge Type", "1 to 8"}, 1},
        SetCase{"PopupByNameAnyCase", "Edge Type", popupNamed("rusty color"), {}, 6},
        SetCase{"PopupByWholeNameOnly", "Edge Type", popupNamed("Photocopy"), {}, 7},
        SetCase{"PopupUnknownName", "Edge Type", popupNamed("Spike"),
                Parts{"Edge Type", "Spiky", "Photocopy Color"}, 1},
        // The angle record carries Complexity's range 1..10: it must not apply.
        SetCase{"AngleZeroDespiteLeftoverRange", "Evolution", angleTo(0), {}, 0},
        SetCase{"AngleTwoTurns", "Evolution", angleTo(720), {}, 720 * kFixed},
        SetCase{"AngleNegative", "Evolution", angleTo(-90.5), {}, -5931008},
        SetCase{"AngleBeyond16_16", "Evolution", angleTo(40000), Parts{"Evolution", "16.16"}, 0},
        SetCase{"TextPopupNumber", "Edge Type", textTo("3"), {}, 3},
        SetCase{"TextPopupName", "Edge Type", textTo("Photocopy Color"), {}, 8},
        SetCase{"TextPopupNumberOutside", "Edge Type", textTo("9"), Parts{"1 to 8"}, 1},
        SetCase{"TextFixed", "Edge Sharpness", textTo("0.75"), {}, 49152},
        SetCase{"TextFixedGarbage", "Edge Sharpness", textTo("0.75x"),
                Parts{"Edge Sharpness", "not a number"}, kFixed},
        SetCase{"TextFixedOutside", "Fractal Influence", textTo("1.5"), Parts{"0 to 1"}, kFixed},
        SetCase{"TextInt", "Random Seed", textTo("+42"), {}, 42},
        SetCase{"TextIntFraction", "Complexity", textTo("3.5"), Parts{"whole number"}, 2},
        SetCase{"TextAngle", "Evolution", textTo("90"), {}, 90 * kFixed},
        SetCase{"TextCheckboxOn", "Cycle Evolution", textTo("on"), {}, 1},
        SetCase{"TextCheckboxTrue", "Cycle Evolution", textTo("TRUE"), {}, 1},
        SetCase{"TextCheckboxOne", "Cycle Evolution", textTo("1"), {}, 1},
        SetCase{"TextCheckboxOff", "Cycle Evolution", textTo("off"), {}, 0},
        SetCase{"TextCheckboxGarbage", "Cycle Evolution", textTo("maybe"), Parts{"Cycle Evolution"},
                0}),
    [](const ::testing::TestParamInfo<SetCase> &param) { return std::string(param.param.what); });

TEST_F(ParamModelTest, ColorAndPointHaveNoRange) {
  const std::int32_t color = at("Edge Color");
  // Eight hex digits are read as alpha, red, green, blue.
  EXPECT_EQ(model.setFromText(color, "#80112233"), "");
  const fx::Pixel8 c = model.def(color).u.color.value;
  EXPECT_EQ(c.alpha, 0x80);
  EXPECT_EQ(c.red, 0x11);
  EXPECT_EQ(c.green, 0x22);
  EXPECT_EQ(c.blue, 0x33);
  // The leading # is optional. Six digits carry no alpha, so it becomes 255 instead of keeping the
  // 0x80 set before.
  EXPECT_EQ(model.setFromText(color, "993300"), "");
  EXPECT_EQ(model.def(color).u.color.value.alpha, 255);
  EXPECT_EQ(model.def(color).u.color.value.red, 0x99);
  EXPECT_NE(model.setFromText(color, "#12345"), "");
  EXPECT_NE(model.setFromText(color, "#GG0000"), "");
  EXPECT_EQ(model.def(color).u.color.value.red, 0x99);  // refusals change nothing

  // The point record carries Stretch's range -100..100: it must not apply.
  const std::int32_t point = at("Offset (Turbulence)");
  // 12.5 * 65536 is 819200 and -4 * 65536 is -262144.
  EXPECT_EQ(model.setFromText(point, "12.5,-4"), "");
  EXPECT_EQ(model.def(point).u.point.valueX, 819200);
  EXPECT_EQ(model.def(point).u.point.valueY, -262144);
  EXPECT_EQ(model.setPoint(point, 1000, -1000), "");
  EXPECT_EQ(model.def(point).u.point.valueX, 1000 * kFixed);
  // Too few parts, no numbers, too many parts, and a coordinate too large for 16.16. X must keep
  // the 1000 set just before.
  for (const char *bad : {"12", "a,b", "1,2,3", "40000,0"}) {
    EXPECT_NE(model.setFromText(point, bad), "") << bad;
    EXPECT_EQ(model.def(point).u.point.valueX, 1000 * kFixed) << bad;
  }
  EXPECT_NE(model.setPoint(point, 0, kNaN), "");
}

// The indices are the layer, the group's start and end, and three outside the model, 16 being the
// first past the end.
TEST_F(ParamModelTest, GroupsLayerAndMissingIndicesAreNotSettable) {
  for (const std::int32_t index : {0, 11, 15, -1, 16, 1000}) {
    EXPECT_NE(model.setFromText(index, "1"), "") << index;
    EXPECT_NE(model.setInt(index, 1), "") << index;
    EXPECT_NE(model.setCheckbox(index, true), "") << index;
  }
  // Unchecked writes to an index the model lacks are ignored, not a crash.
  model.setRaw(99, 5);
  model.setRawPoint(-1, 5, 5);
  model.updateUi(99, model.def(2));
  EXPECT_FALSE(model.enabled(99));
  // Unlike the setters, def() throws for a bad index. The cast discards its result.
  EXPECT_THROW(static_cast<void>(model.def(16)), std::out_of_range);
}

// Raw setters skip the range checks, so tests can hand the module values that the typed setters
// would refuse.
TEST_F(ParamModelTest, RawSettersStoreAnyValue) {
  const std::int32_t edgeType = at("Edge Type");
  model.setRaw(edgeType, -5);
  EXPECT_EQ(model.def(edgeType).u.popup.value, -5);
  const std::int32_t cycle = at("Cycle Evolution");
  // 256 is 0x100: the whole integer is kept, but its low byte is 0 and so reads as off.
  model.setRaw(cycle, 256);
  EXPECT_EQ(model.def(cycle).u.checkbox.value, 256);
  EXPECT_EQ(model.info(cycle).valueText, "off");  // the low byte decides
  const std::int32_t point = at("Offset (Turbulence)");
  model.setRawPoint(point, std::numeric_limits<std::int32_t>::min(), 7);
  EXPECT_EQ(model.def(point).u.point.valueX, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(model.def(point).u.point.valueY, 7);
  EXPECT_EQ(model.def(point).u.point.defaultX, 0);  // nothing else touched
}

TEST_F(ParamModelTest, AdoptsTheControlStateTheModuleSends) {
  const std::int32_t color = at("Edge Color");
  EXPECT_FALSE(model.enabled(color));  // registered disabled
  // Edits a copy, so the model can change only through updateUi.
  fx::ParamDef update = model.def(color);
  update.uiFlags = 0;
  update.u.color.value = fx::Pixel8{1, 2, 3, 4};  // only uiFlags is adopted
  model.updateUi(color, update);
  EXPECT_TRUE(model.enabled(color));
  EXPECT_EQ(model.def(color).u.color.value.red, 0x99);
  update.uiFlags = fx::kUiFlagDisabled;
  model.updateUi(color, update);
  EXPECT_FALSE(model.enabled(color));
  EXPECT_TRUE(model.enabled(at("Border")));
}

// Fixed values are printed in units, not raw: 8 rather than 524288. The slider range is listed
// apart from the valid one, and the angle and point show no range although their records carry one
// left from an earlier registration.
TEST_F(ParamModelTest, DescribesKindDefaultAndRanges) {
  const struct {
    const char *param;
    const char *description;
  } cases[] = {
      {"Edge Type", "popup, default 1 (Roughen), valid 1 to 8"},
      {"Edge Color", "color, default #993300, disabled"},
      {"Border", "fixed slider, default 8, valid 0 to 500, slider 0 to 32"},
      {"Scale", "fixed slider, default 100, valid 10 to 1000, slider 20 to 300"},
      {"Stretch Width or Height", "fixed slider, default 0, valid -100 to 100, slider -5 to 5"},
      {"Offset (Turbulence)", "point, default 0,0"},
      {"Complexity", "integer slider, default 2, valid 1 to 10, slider 1 to 6"},
      {"Evolution", "angle, default 0 degrees"},
      {"Cycle Evolution", "checkbox, default off"},
      {"Random Seed", "integer slider, default 0, valid 0 to 100000, slider 0 to 1000"},
  };
  for (const auto &c : cases) EXPECT_EQ(model.describe(at(c.param)), c.description) << c.param;
  EXPECT_EQ(model.describe(11), "group start");
  EXPECT_EQ(model.info(12).name, "Cycle Evolution");  // the blank name shows the label
  EXPECT_EQ(model.info(15).kind, "group end");
  EXPECT_EQ(model.choiceNames(1).size(), 8u);
  // The list counts from 0 while popup values count from 1, so element 5 is the choice with value
  // 6.
  EXPECT_EQ(model.choiceNames(1)[5], "Rusty Color");
}

}  // namespace
}  // namespace refhost
