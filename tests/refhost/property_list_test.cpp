// The property list and resource container parsers over untrusted bytes.
#include "refhost/property_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "fxres_builder.h"

namespace refhost {
namespace {

// A test name from a case description.
std::string caseName(std::string name) {
  // GoogleTest accepts only letters, digits and underscores in parameter names, so "version 1"
  // becomes "version_1". The cast is needed because isalnum is undefined for negative char values.
  // Descriptions must still differ after the replacement, since duplicate names are rejected.
  for (auto &c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

using testing::Bytes;
using testing::Prop;

// Returns the refusal message, or an empty string once the list has been accepted and out filled
// in.
std::string parseList(const Bytes &bytes, PropertyList &out) {
  return parsePropertyList(bytes, out);
}

TEST(PropertyList, ParsesEveryRegistrationProperty) {
  PropertyList list;
  ASSERT_EQ(parseResourceContainer(testing::effectContainer(), list), "");
  EXPECT_EQ(list.kind, "EFCT");
  EXPECT_EQ(list.name, "$$$/T/Name=Tester");
  EXPECT_EQ(list.category, "$$$/T/Category=Stylize");
  EXPECT_EQ(list.entryPoint, "EffectMain");
  EXPECT_EQ(list.interfaceVersion, 2u);
  EXPECT_EQ(list.standardVersion, 13u);
  EXPECT_EQ(list.effectVersion, 0x10203u);
  EXPECT_EQ(list.infoFlags, 0x0102u);
  EXPECT_EQ(list.globalFlags, 5u);
  EXPECT_EQ(list.globalFlags2, 0x40u);
  EXPECT_EQ(list.matchName, "TEST Tester");
  EXPECT_EQ(list.reservedFlags, 9u);
  ASSERT_EQ(list.properties.size(), 12u);
  // The order in which the builder lays the properties out. The malformed cases below rely on it
  // when they edit by index: 0 is kind, 1 name, 3 ex64, 6 evrs and 7 iflg.
  const char *keys[] = {"kind", "name", "catg", "ex64", "ivrs", "svrs",
                        "evrs", "iflg", "gflg", "gfl2", "mtch", "rflg"};
  for (std::size_t i = 0; i < 12; ++i) {
    // Keys are four bytes without a terminating NUL, so the length has to be given.
    EXPECT_EQ(std::string(list.properties[i].key.data(), 4), keys[i]) << i;
  }
  EXPECT_EQ(list.properties[7].value.size(), 2u) << "iflg keeps its own length, not the padding";
}

TEST(PropertyList, KeepsUnknownPropertiesWithoutInterpretingThem) {
  auto props = testing::effectProps();
  // The foreign property goes in ahead of the real ex64, so a parser that matched the key alone
  // would meet "Other" first. It must not count as a duplicate either. textProp serves only to
  // build the text bytes.
  props.insert(props.begin() + 1, Prop{"ex64", testing::textProp("", "Other").value, "ZZZZ"});
  props.push_back(testing::u32Prop("xtra", 77));
  PropertyList list;
  ASSERT_EQ(parseList(testing::propertyList(props), list), "");
  EXPECT_EQ(list.entryPoint, "EffectMain") << "another vendor's ex64 is not ours";
  // The 12 standard properties plus the two added here. Both are kept at their place in the list,
  // at index 1 and at the end.
  ASSERT_EQ(list.properties.size(), 14u);
  EXPECT_EQ(std::string(list.properties[1].vendor.data(), 4), "ZZZZ");
  EXPECT_EQ(std::string(list.properties[13].key.data(), 4), "xtra");
}

struct MalformedList {
  const char *what;
  // A function rather than finished bytes, so the input is built when the test runs and each case
  // can patch its own copy.
  std::function<Bytes()> bytes;
  const char *reason;  // a part of the refusal message
};

// Starts from a valid list and applies one edit, so the fault under test is the only reason for a
// refusal. The builder runs after the edit and therefore writes lengths that match the changed
// values; cases about false lengths have to poke the finished bytes instead.
Bytes listWith(const std::function<void(std::vector<Prop> &)> &edit) {
  auto props = testing::effectProps();
  edit(props);
  return testing::propertyList(props);
}

// GoogleTest finds this through the namespace of the type and prints the description in place of
// the raw bytes of the struct.
void PrintTo(const MalformedList &c, std::ostream *os) {
  *os << c.what;
}

class MalformedListTest : public ::testing::TestWithParam<MalformedList> {};

TEST_P(MalformedListTest, IsRefusedWithItsReason) {
  PropertyList list;
  // A marker that parsing must not overwrite: a refused list may not leave its output half filled.
  list.name = "untouched";
  const std::string error = parseList(GetParam().bytes(), list);
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
  EXPECT_EQ(list.name, "untouched") << "a refused list leaves the output alone";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedListTest,
    ::testing::Values(
        MalformedList{"empty", [] { return Bytes{}; }, "truncated in its header"},
        MalformedList{"header cut", [] { return Bytes{0, 0, 0, 0, 1, 0}; },
                      "truncated in its header"},
        MalformedList{"version 1", [] { return testing::propertyList(testing::effectProps(), 1); },
                      "version 1"},
        MalformedList{"count beyond the bytes",
                      [] {
                        Bytes b = testing::propertyList(testing::effectProps());
                        // The count sits at offset 4. Twelve properties are present and 13 are
                        // claimed, so the parser runs out at the thirteenth, which has index 12.
                        testing::poke<std::uint32_t>(b, 4, 13);
                        return b;
                      },
                      "property 12 truncated in its header"},
        MalformedList{"huge count",
                      [] {
                        Bytes b = testing::propertyList(testing::effectProps());
                        // The message expected here quotes the count itself, so this claim is
                        // refused as a whole, unlike the count of 13 above, which fails at the
                        // missing property.
                        testing::poke<std::uint32_t>(b, 4, 0xFFFFFFFFu);
                        return b;
                      },
                      "claims 4294967295 properties"},
        MalformedList{"value length lies",
                      [] {
                        Bytes b = testing::propertyList({testing::textProp("name", "abc")});
                        // The list header takes 8 bytes and the value length lies 12 bytes into
                        // the property, hence offset 20.
                        testing::poke<std::uint32_t>(b, 8 + 12, 1000);
                        return b;
                      },
                      "claims 1000 bytes"},
        MalformedList{"value length near 2^32",
                      [] {
                        Bytes b = testing::propertyList({testing::textProp("name", "abc")});
                        // Close enough to 2^32 that adding 2 in 32 bits already gives 0, so a
                        // bounds check that adds before it compares would be fooled.
                        testing::poke<std::uint32_t>(b, 8 + 12, 0xFFFFFFFEu);
                        return b;
                      },
                      "claims 4294967294 bytes"},
        MalformedList{"padding cut off",
                      [] {
                        Bytes b = testing::propertyList({testing::textProp("name", "ab")});
                        // "ab" and its NUL make 3 bytes, which need padding. Dropping the last
                        // byte leaves the text itself whole and cuts only the padding.
                        b.pop_back();
                        return b;
                      },
                      "lacks its padding"},
        MalformedList{"text without NUL",
                      [] {
                        // All four bytes are letters, so the length is plausible and only the
                        // missing terminator is at fault.
                        return listWith([](auto &p) { p[3].value = Bytes{'E', 'f', 'f', 'x'}; });
                      },
                      "'ex64' lacks its final NUL"},
        MalformedList{"empty text", [] { return listWith([](auto &p) { p[1].value = Bytes{}; }); },
                      "'name' lacks its final NUL"},
        MalformedList{"NUL inside a text",
                      [] { return listWith([](auto &p) {
                             // The last byte is NUL as required, but a C string would end after
                             // "E" and hide the rest.
                             p[3].value = Bytes{'E', 0, 'x', 0};
                           }); },
                      "'ex64' holds a NUL before its end"},
        MalformedList{"u32 of 2 bytes",
                      [] { return listWith([](auto &p) {
                             p[6].value = Bytes{1, 2};
                           }); },
                      "'evrs' has length 2, expected 4"},
        MalformedList{"u16 of 4 bytes",
                      [] { return listWith([](auto &p) {
                             // Integer widths are exact: a longer value is refused rather than cut
                             // down to its low 2 bytes.
                             p[7].value = Bytes{1, 2, 3, 4};
                           }); },
                      "'iflg' has length 4, expected 2"},
        MalformedList{"kind of 5 bytes",
                      [] {
                        // kind is a bare four-byte code, so the NUL that text properties need
                        // makes it too long.
                        return listWith([](auto &p) { p[0].value = Bytes{'E', 'F', 'C', 'T', 0}; });
                      },
                      "'kind' has length 5, expected 4"},
        MalformedList{"second entry point",
                      [] {
                        return listWith(
                            [](auto &p) { p.push_back(testing::textProp("ex64", "Other")); });
                      },
                      "'ex64' appears more than once"}),
    [](const auto &test) { return caseName(test.param.what); });

struct MalformedContainer {
  const char *what;
  std::function<Bytes()> bytes;
  const char *reason;
};

void PrintTo(const MalformedContainer &c, std::ostream *os) {
  *os << c.what;
}

class MalformedContainerTest : public ::testing::TestWithParam<MalformedContainer> {};

TEST_P(MalformedContainerTest, IsRefusedWithItsReason) {
  PropertyList list;
  const std::string error = parseResourceContainer(GetParam().bytes(), list);
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// A valid list shared by the container cases, so that those refusals stem from the container
// around it. The case functions read it when the tests run, after it has been initialised.
const Bytes kList = testing::propertyList(testing::effectProps());

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedContainerTest,
    ::testing::Values(
        MalformedContainer{"short",
                           [] {
                             return Bytes{'F', 'X', 'R'};
                           },
                           "truncated"},
        MalformedContainer{"bad magic",
                           [] {
                             Bytes b = testing::effectContainer();
                             // Everything after the first byte stays valid, so only the magic can
                             // cause the refusal.
                             b[0] = 'X';
                             return b;
                           },
                           "bad magic"},
        MalformedContainer{"count beyond the bytes",
                           [] {
                             Bytes b = testing::effectContainer();
                             // The container holds one resource and claims two. Resource 0 is
                             // complete, and the bytes end where the header of resource 1 should
                             // start.
                             testing::poke<std::uint32_t>(b, 4, 2);
                             return b;
                           },
                           "resource 1 truncated in its header"},
        MalformedContainer{"data length lies",
                           [] {
                             Bytes b = testing::effectContainer();
                             // The data length lies 12 bytes into the resource header, which
                             // follows the 8-byte container header. 0x7FFFFFF0 is 2147483632.
                             testing::poke<std::uint32_t>(b, 8 + 12, 0x7FFFFFF0u);
                             return b;
                           },
                           "claims 2147483632 bytes"},
        MalformedContainer{"no resources", [] { return testing::container({}); },
                           "no property list resource"},
        MalformedContainer{"list with another id",
                           [] {
                             // Type, id and language must all match: this case differs from the
                             // accepted "EFPL", 16000, 0 in the id alone, and the next one in the
                             // language alone.
                             return testing::container({{"EFPL", 16001, 0, kList}});
                           },
                           "no property list resource"},
        MalformedContainer{"list in another language",
                           [] {
                             return testing::container({{"EFPL", 16000, 9, kList}});
                           },
                           "no property list resource"},
        MalformedContainer{
            "two lists",
            [] {
              // Two equal matches are refused even though their contents are identical; the first
              // one doesn't win.
              return testing::container({{"EFPL", 16000, 0, kList}, {"EFPL", 16000, 0, kList}});
            },
            "more than one property list"},
        MalformedContainer{"list itself malformed",
                           [] {
                             // The container is sound here, so the refusal has to come from the
                             // list parser and reach the caller through parseResourceContainer.
                             return testing::container({{"EFPL", 16000, 0, Bytes{0, 0, 0}}});
                           },
                           "property list truncated"}),
    [](const auto &test) { return caseName(test.param.what); });

TEST(PropertyList, FindsTheListAmongOtherResources) {
  PropertyList list;
  // The ICON data has to be stepped over to reach the list. The last entry differs only in its
  // language; its single byte would be refused as a list, so success shows that it was neither
  // parsed nor counted as a second one.
  const Bytes b = testing::container(
      {{"ICON", 1, 0, Bytes{1, 2, 3}}, {"EFPL", 16000, 0, kList}, {"EFPL", 16000, 7, Bytes{9}}});
  ASSERT_EQ(parseResourceContainer(b, list), "");
  EXPECT_EQ(list.entryPoint, "EffectMain");
}

TEST(DisplayText, SplitsAtTheFirstEquals) {
  // The text after the first equals sign is shown, so later ones belong to it. Text without any
  // comes back unchanged, and nothing after the sign gives an empty string.
  const std::pair<const char *, const char *> cases[] = {
      {"$$$/Lumatrope/KeloEffect/Name/Fraywick=Fraywick", "Fraywick"},
      {"$$$/a=b=c", "b=c"},
      {"plain text", "plain text"},
      {"$$$/empty=", ""},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(displayText(in), out) << in;
}

}  // namespace
}  // namespace refhost
