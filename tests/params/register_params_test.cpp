// DefineParams: the records the host receives, byte for byte, the host calls
// in order, and the failure paths.
#include "params/register_params.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_params_host.h"

namespace paramstest {
namespace {

// Checks parameter registration by comparing the raw bytes of every record the fake host receives
// with records assembled here by offset, so a layout mistake in the module's own declarations
// cannot hide. One full call sequence serves as the reference, and the failure cases compare
// against a prefix of it. The remaining tests take away global data, make texts null or supply
// overlong translations, then look at the log, the reply and the stored names. This helper gives
// slider values in 16.16 fixed point: fixed(8) is 524288, and whole values up to 32767 fit.
constexpr std::int32_t fixed(std::int32_t whole) {
  return whole * 65536;
}

// An expected definition, written at the byte offsets of the interface
// rather than through the module's record declarations.
struct Expected {
  // Starts zeroed, so an offset that no setter touches is expected to be zero in the module's
  // record as well.
  std::array<std::uint8_t, 176> bytes{};

  // The setters return the object so that a record can be written as one chain. A later call
  // overwrites an earlier one at the same offset.
  Expected &i32(std::size_t offset, std::int32_t value) {
    std::memcpy(&bytes[offset], &value, 4);
    return *this;
  }
  Expected &i16(std::size_t offset, std::int16_t value) {
    std::memcpy(&bytes[offset], &value, 2);
    return *this;
  }
  Expected &raw(std::size_t offset, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t v : values) bytes[offset++] = v;
    return *this;
  }
  // Stores the address itself, not the text, and assumes 8-byte pointers.
  Expected &pointer(std::size_t offset, const void *value) {
    std::memcpy(&bytes[offset], &value, 8);
    return *this;
  }
  // The name field runs from 0x10 to 0x2F, so a name must be at most 31 bytes long plus its NUL. A
  // longer one would spill into the flags at 0x30.
  Expected &head(std::int32_t id, std::int32_t kind, const char *name, std::uint32_t paramFlags) {
    i32(0x00, id);
    i32(0x0C, kind);
    std::memcpy(&bytes[0x10], name, std::strlen(name) + 1);
    return i32(0x30, static_cast<std::int32_t>(paramFlags));
  }
  // value, then validMin, validMax, sliderMin, sliderMax, defaultValue.
  Expected &slider(std::int32_t value, std::int32_t validMin, std::int32_t validMax,
                   std::int32_t sliderMin, std::int32_t sliderMax, std::int32_t defaultValue) {
    i32(0x38, value);
    return sliderFields(validMin, validMax, sliderMin, sliderMax, defaultValue);
  }
  // Separate from slider() for records that hold these ranges without a slider value at 0x38.
  Expected &sliderFields(std::int32_t validMin, std::int32_t validMax, std::int32_t sliderMin,
                         std::int32_t sliderMax, std::int32_t defaultValue) {
    i32(0x7C, validMin);
    i32(0x80, validMax);
    i32(0x84, sliderMin);
    i32(0x88, sliderMax);
    return i32(0x8C, defaultValue);
  }
  Expected &precision(std::int32_t value) { return i32(0x90, value); }
};

// The fifteen definitions as the host must receive them, carried-over fields
// included.
std::vector<Expected> expectedRecords(const void *choices, const void *label) {
  // Vector index 0 is the first registration. The ids do not follow that order: the second record
  // has id 10 and the eleventh has id 11.
  std::vector<Expected> r(15);
  r[0].head(1, 7, "Edge Type", 0x40).i32(0x38, 1).i16(0x3C, 8).i16(0x3E, 1).pointer(0x40, choices);
  r[1].head(10, 5, "Edge Color", 0).i32(0x04, 0x20);
  // The same four bytes appear at both offsets.
  r[1].raw(0x38, {0xFF, 0x99, 0x33, 0x00}).raw(0x3C, {0xFF, 0x99, 0x33, 0x00});
  r[2].head(2, 2, "Border", 0).slider(fixed(8), 0, fixed(500), 0, fixed(32), fixed(8)).precision(2);
  r[3].head(3, 2, "Edge Sharpness", 0)
      .slider(fixed(1), 0, fixed(10), 0, fixed(2), fixed(1))
      .precision(2);
  r[4].head(4, 2, "Fractal Influence", 0x20)
      .slider(fixed(1), 0, fixed(1), 0, fixed(1), fixed(1))
      .precision(2);
  r[5].head(5, 2, "Scale", 0)
      .slider(fixed(100), fixed(10), fixed(1000), fixed(20), fixed(300), fixed(100))
      .precision(1);
  r[6].head(6, 2, "Stretch Width or Height", 0x20)
      .slider(0, fixed(-100), fixed(100), fixed(-5), fixed(5), 0)
      .precision(2);
  // The point keeps the stretch slider's ranges and precision.
  r[7].head(7, 6, "Offset (Turbulence)", 0x20)
      .sliderFields(-6553600, 6553600, -327680, 327680, 0)
      .precision(2);
  r[8].head(8, 1, "Complexity", 0x20).slider(2, 1, 10, 1, 6, 2).precision(2);
  // This record and the next keep the ranges and precision of the Complexity slider, but not its
  // value: 0x38 goes back to zero.
  r[9].head(9, 3, "Evolution", 0).sliderFields(1, 10, 1, 6, 2).precision(2);
  r[10].head(11, 13, "Evolution Options", 0x20).sliderFields(1, 10, 1, 6, 2).precision(2);
  // The ranges and precision are zero again from here. The label address stored at 0x40 then stays
  // in the three records that follow.
  r[11].head(12, 4, " ", 0x40).pointer(0x40, label);
  // The label pointer stays inside text1, behind its first byte.
  r[12].head(13, 1, "Cycle (in Revolutions)", 0x40).slider(1, 1, 88, 1, 30, 1).pointer(0x40, label);
  r[13].head(14, 1, "Random Seed", 0x40).slider(0, 0, 100000, 0, 1000, 0).pointer(0x40, label);
  // The last record repeats the name, ranges and label of the one before it and differs in id and
  // kind.
  r[14].head(15, 14, "Random Seed", 0x40).slider(0, 0, 100000, 0, 1000, 0).pointer(0x40, label);
  return r;
}

// A host reads a name up to its NUL: the bytes behind it are no part of
// the definition.
std::array<std::uint8_t, 176> withNameTailCleared(std::array<std::uint8_t, 176> bytes) {
  // Bytes are zeroed from the one after the first NUL up to 0x2F. For example, "Border" written
  // over "Edge Color" would leave "lor" behind its NUL, which must not count as a difference. A
  // field without a NUL is returned unchanged.
  bool ended = false;
  for (std::size_t i = 0x10; i < 0x30; ++i) {
    if (ended) bytes[i] = 0;
    if (bytes[i] == 0) ended = true;
  }
  return bytes;
}

std::array<std::uint8_t, 176> bytesOf(const fx::ParamDef &def) {
  std::array<std::uint8_t, 176> bytes{};
  std::memcpy(bytes.data(), &def, bytes.size());
  return bytes;
}

// Offsets where the two records differ, for a readable failure.
std::string differences(const std::array<std::uint8_t, 176> &actual,
                        const std::array<std::uint8_t, 176> &expected) {
  std::string out;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] == expected[i]) continue;
    char line[64];
    // A byte 0x01 at offset 0x38 where 0x02 was wanted prints as " [0x38] 01 want 02". Equal
    // records give an empty string.
    std::snprintf(line, sizeof line, " [0x%02zX] %02X want %02X", i, actual[i], expected[i]);
    out += line;
  }
  return out;
}

// There are 45 calls: 16 string lookups, 14 copies and 15 registrations. Strings 2 and 14 are
// looked up but not copied, because the record keeps their pointers. The last addParam has no
// lookup or copy of its own, since it reuses the name already in the record.
const std::vector<std::string> kFullSequence = {
    "getString(1)",
    "copyText(Edge Type)",
    "getString(2)",
    "addParam(-1)",
    "getString(3)",
    "copyText(Edge Color)",
    "addParam(-1)",
    "getString(4)",
    "copyText(Border)",
    "addParam(-1)",
    "getString(5)",
    "copyText(Edge Sharpness)",
    "addParam(-1)",
    "getString(6)",
    "copyText(Fractal Influence)",
    "addParam(-1)",
    "getString(7)",
    "copyText(Scale)",
    "addParam(-1)",
    "getString(8)",
    "copyText(Stretch Width or Height)",
    "addParam(-1)",
    "getString(9)",
    "copyText(Offset (Turbulence))",
    "addParam(-1)",
    "getString(10)",
    "copyText(Complexity)",
    "addParam(-1)",
    "getString(11)",
    "copyText(Evolution)",
    "addParam(-1)",
    "getString(12)",
    "copyText(Evolution Options)",
    "addParam(-1)",
    "getString(13)",
    "copyText( )",
    "getString(14)",
    "addParam(-1)",
    "getString(15)",
    "copyText(Cycle (in Revolutions))",
    "addParam(-1)",
    "getString(16)",
    "copyText(Random Seed)",
    "addParam(-1)",
    "addParam(-1)",
};

int countPrefix(const std::vector<std::string> &log, const std::string &prefix) {
  int n = 0;
  // Searching backwards from position 0 can match only at the start of the entry, so a prefix
  // found later in a logged text is not counted.
  for (const std::string &call : log) n += call.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(RegisterParams, EveryRecordMatchesTheParameterTableByteForByte) {
  FakeParamsHost host;
  ASSERT_EQ(fraywick::registerParams(&host.request, &host.reply), 0);
  // The two pointers are compared as bytes, so the module must store the very addresses the host
  // handed out for the choices and the label.
  const std::vector<Expected> expected = expectedRecords(host.textFor(2), host.textFor(14));
  // Must hold before the loop, which indexes both lists with one counter.
  ASSERT_EQ(host.registered.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("registration " + std::to_string(i + 1));
    const auto actual = withNameTailCleared(bytesOf(host.registered[i]));
    const auto want = withNameTailCleared(expected[i].bytes);
    EXPECT_TRUE(actual == want) << differences(actual, want);
  }
}

TEST(RegisterParams, CallsTheHostInOrderAndReportsSixteenParameters) {
  FakeParamsHost host;
  ASSERT_EQ(fraywick::registerParams(&host.request, &host.reply), 0);
  EXPECT_EQ(host.log, kFullSequence);
  // One more than the 15 records registered.
  EXPECT_EQ(host.reply.numParams, 16);
  EXPECT_EQ(host.reply.flags, 0x1u);  // no bit of its own
  EXPECT_STREQ(host.reply.message, "untouched");
}

struct AddParamFailure {
  int failAt;
  fx::Err code;
  // The first addParam is call 4, and the next ten parameters take three calls each, so the eighth
  // ends at 4 + 7 * 3 = 25. The twelfth takes four calls because of the extra label lookup, ending
  // at 38.
  std::size_t callsMade;  // host calls up to and including the failing addParam
};

class RegisterParamsFailure : public ::testing::TestWithParam<AddParamFailure> {};

TEST_P(RegisterParamsFailure, StopsAtTheFailingAddParamWithItsCode) {
  const AddParamFailure c = GetParam();
  FakeParamsHost host;
  host.failAddParamAt = c.failAt;
  host.addParamFailure = c.code;
  EXPECT_EQ(fraywick::registerParams(&host.request, &host.reply), c.code);
  const std::vector<std::string> prefix(kFullSequence.begin(),
                                        kFullSequence.begin() + static_cast<long>(c.callsMade));
  EXPECT_EQ(host.log, prefix);
  EXPECT_EQ(host.log.back(), "addParam(-1)");
  // The host records the failing call too, so the size equals failAt and not one less.
  EXPECT_EQ(host.registered.size(), static_cast<std::size_t>(c.failAt));
  // Holds even when the fifteenth call fails, so the parameter count may be written only after the
  // last addParam has succeeded.
  EXPECT_EQ(host.reply.numParams, -99);
  EXPECT_EQ(host.reply.flags, 0x1u);
  EXPECT_STREQ(host.reply.message, "untouched");
}

// Covers the first, a middle, the label and the final registration. The codes are positive,
// negative and large to show that they are passed on unchanged. If the call sequence changes,
// callsMade has to be worked out again.
INSTANTIATE_TEST_SUITE_P(Cases, RegisterParamsFailure,
                         ::testing::Values(AddParamFailure{1, 7, 4}, AddParamFailure{8, -3, 25},
                                           AddParamFailure{12, 1, 38},
                                           AddParamFailure{15, 123456, 45}));

TEST(RegisterParams, FirstAddParamFailingReturnsAfterTwoTextsAndOneCopy) {
  FakeParamsHost host;
  host.failAddParamAt = 1;
  host.addParamFailure = 7;
  EXPECT_EQ(fraywick::registerParams(&host.request, &host.reply), 7);
  // Written out literally instead of being cut from kFullSequence, so this check does not depend
  // on that table or on callsMade.
  EXPECT_EQ(host.log, (std::vector<std::string>{"getString(1)", "copyText(Edge Type)",
                                                "getString(2)", "addParam(-1)"}));
}

// Both forms of missing global data must be noticed before the first string lookup, hence the
// empty log, and the reply must be left alone.
TEST(RegisterParams, WithoutGlobalDataRegistersNothingAndCallsNoService) {
  for (const bool blockMissing : {false, true}) {
    SCOPED_TRACE(blockMissing ? "handle without a block" : "null handle");
    FakeParamsHost host;
    if (blockMissing) {
      host.globalMaster = nullptr;
    } else {
      host.removeGlobalData();
    }
    EXPECT_EQ(fraywick::registerParams(&host.request, &host.reply), fx::kErrNoGlobalData);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(host.reply.numParams, -99);
    EXPECT_EQ(host.reply.flags, 0x1u);
    EXPECT_STREQ(host.reply.message, "untouched");
  }
}

TEST(RegisterParams, NullTextsBecomeEmptyNamesAndKeepTheCallCounts) {
  FakeParamsHost host;
  // Strings 1, 4 and 16 are names and string 2 is the popup's choices, so both the copied and the
  // stored kind of text are covered.
  host.nullStrings = {1, 2, 4, 16};
  ASSERT_EQ(fraywick::registerParams(&host.request, &host.reply), 0);
  EXPECT_EQ(countPrefix(host.log, "getString("), 16);
  EXPECT_EQ(countPrefix(host.log, "copyText("), 14);
  EXPECT_EQ(countPrefix(host.log, "addParam("), 15);
  // A null name still goes through copyText, as an empty text, which is why the copy count remains
  // 14.
  EXPECT_EQ(host.log[1], "copyText()");
  ASSERT_EQ(host.registered.size(), 15u);
  EXPECT_STREQ(host.registered[0].name, "");
  EXPECT_EQ(host.registered[0].u.popup.choices, nullptr);  // stored as the table gave it
  EXPECT_STREQ(host.registered[2].name, "");
  EXPECT_STREQ(host.registered[3].name, "Edge Sharpness");
  EXPECT_STREQ(host.registered[13].name, "");
  EXPECT_STREQ(host.registered[14].name, "");  // the group end carries it
}

struct LongName {
  const char *what;
  std::string translation;
  std::string stored;  // what the name field must hold
};

class RegisterParamsLongName : public ::testing::TestWithParam<LongName> {};

TEST_P(RegisterParamsLongName, IsCutAtACharacterBoundaryWithinThirtyOneBytes) {
  const LongName &c = GetParam();
  FakeParamsHost host;
  // String 8 names the seventh registration, found at index 6 below.
  host.translations[8] = c.translation;  // Stretch Width or Height, registration 7
  ASSERT_EQ(fraywick::registerParams(&host.request, &host.reply), 0);
  // The fake logs this prefix for a copy that does not fit, so the name has to be shortened before
  // the copy and not after it.
  EXPECT_EQ(countPrefix(host.log, "copyText(OVERFLOW"), 0);
  EXPECT_EQ(countPrefix(host.log, "copyText("), 14);
  EXPECT_EQ(countPrefix(host.log, "getString("), 16);
  ASSERT_EQ(host.registered.size(), 15u);
  EXPECT_EQ(std::string(host.registered[6].name), c.stored);
  // The following record must show its own full name, with no trace of the long one before it.
  EXPECT_STREQ(host.registered[7].name, "Offset (Turbulence)");
  EXPECT_EQ(host.registered[6].paramFlags, 0x20u);  // nothing beyond the name field touched
}

const std::string kA27(27, 'a');

// With 31 bytes available, 30 letters plus a two-byte character would need 32, so the whole
// character goes and 30 bytes remain. 27 letters plus a four-byte character make exactly 31 and
// stay whole. The literals are split before "b" because it is a hex digit and would otherwise be
// read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterParamsLongName,
    ::testing::Values(LongName{"31 bytes fit", std::string(31, 'x'), std::string(31, 'x')},
                      LongName{"plain text cut", std::string(40, 'y'), std::string(31, 'y')},
                      LongName{"two-byte char over byte 31",
                               std::string(30, 'a') + "\xC3\xA9"
                                                      "b",
                               std::string(30, 'a')},
                      LongName{"three-byte char over byte 31",
                               std::string(29, 'a') + "\xE2\x82\xAC"
                                                      "x",
                               std::string(29, 'a')},
                      LongName{"four-byte char over byte 31",
                               std::string(28, 'a') + "\xF0\x9D\x84\x9E", std::string(28, 'a')},
                      LongName{"four-byte char ending at byte 30",
                               kA27 + "\xF0\x9D\x84\x9E"
                                      "b",
                               kA27 + "\xF0\x9D\x84\x9E"},
                      LongName{"all two-byte chars",
                               [] {
                                 std::string s;
                                 // Twenty characters of two bytes make 40 bytes.
                                 for (int i = 0; i < 20; ++i) s += "\xC3\xA9";
                                 return s;
                               }(),
                               [] {
                                 std::string s;
                                 // Fifteen characters take 30 bytes. A sixteenth would need 32, so
                                 // byte 31 stays unused.
                                 for (int i = 0; i < 15; ++i) s += "\xC3\xA9";
                                 return s;
                               }()}),
    [](const ::testing::TestParamInfo<LongName> &param) {
      // Test names may hold only letters, digits and underscores, so "31 bytes fit" becomes
      // "31_bytes_fit". The results must stay distinct from one another.
      std::string name = param.param.what;
      for (char &ch : name) {
        // The cast matters because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace paramstest
