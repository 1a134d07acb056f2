// The string table descriptor handed to the host at Startup.
#include "shell/string_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "shell/string_id.h"

namespace shelltest {
namespace {

using fraywick::StringId;

// The count takes in the terminator: 20 entries are strings at 0 to 18 and the end marker at 19.
// The name, count and entries checks that lead up to the loop matter in that order, since a null
// array or a shorter one must stop the test before it is indexed.
TEST(StringTableDescriptor, HoldsNineteenStringsAndTheTerminator) {
  const fx::StringTableDescriptor *descriptor = fraywick::stringTableDescriptor();
  ASSERT_NE(descriptor, nullptr);
  EXPECT_STREQ(descriptor->name, "FX");
  ASSERT_EQ(descriptor->count, 20u);
  ASSERT_NE(descriptor->entries, nullptr);
  // Only the shape is checked here: text present and the three other words zero. The wording of
  // each entry belongs to the next test.
  for (int i = 0; i < 19; ++i) {
    const fx::StringEntry &entry = descriptor->entries[i];
    EXPECT_NE(entry.text, nullptr) << "entry " << i;
    EXPECT_EQ(entry.word1, 0u) << "entry " << i;
    EXPECT_EQ(entry.word2, 0u) << "entry " << i;
    EXPECT_EQ(entry.word3, 0u) << "entry " << i;
  }
  // The end marker differs from a string entry in three of its four fields: null text and all bits
  // set in the first two words. The third word stays zero, as in the others.
  const fx::StringEntry &terminator = descriptor->entries[19];
  EXPECT_EQ(terminator.text, nullptr);
  EXPECT_EQ(terminator.word1, ~std::uint64_t{0});
  EXPECT_EQ(terminator.word2, ~std::uint64_t{0});
  EXPECT_EQ(terminator.word3, 0u);
}

// One expected row. Its place in kEntries is part of the expectation, so a new string has to be
// inserted at the position its id has, not just appended.
struct Entry {
  StringId id;
  const char *defaultText;
};

// Each name the parameter set and the refresh look up, with its exact text.
// Entry 13 is one space, not an empty text.
const Entry kEntries[] = {
    {StringId::AboutText,
     "Fraywick, v%ld.%ld#{cr}#{cr}Copyright 2026 the Fraywick developers.#{cr}#{cr}"
     "Roughens the alpha edges of a layer."},
    {StringId::EdgeType, "Edge Type"},
    {StringId::EdgeTypeChoices,
     "Roughen|Roughen Color|Cut|Spiky|Rusty|Rusty Color|Photocopy|Photocopy Color"},
    {StringId::EdgeColor, "Edge Color"},
    {StringId::Border, "Border"},
    {StringId::EdgeSharpness, "Edge Sharpness"},
    {StringId::FractalInfluence, "Fractal Influence"},
    {StringId::Scale, "Scale"},
    {StringId::StretchWidthOrHeight, "Stretch Width or Height"},
    {StringId::OffsetTurbulence, "Offset (Turbulence)"},
    {StringId::Complexity, "Complexity"},
    {StringId::Evolution, "Evolution"},
    {StringId::EvolutionOptions, "Evolution Options"},
    {StringId::CycleEvolution, " "},
    {StringId::CycleEvolutionLabel, "Cycle Evolution"},
    {StringId::CycleRevolutions, "Cycle (in Revolutions)"},
    {StringId::RandomSeed, "Random Seed"},
    {StringId::SuiteAcquireFailed, "Failed to acquire suite."},
    {StringId::SuiteReleaseFailed, "Failed to release suite."},
};

TEST(StringTableDescriptor, EachEntryIsItsKeyAndExactDefaultText) {
  const fx::StringTableDescriptor *descriptor = fraywick::stringTableDescriptor();
  ASSERT_EQ(std::size(kEntries), 19u);
  // Each row is checked twice by position: the id must convert to it, and the descriptor's entry
  // there must carry the matching key and text.
  for (std::size_t position = 0; position < std::size(kEntries); ++position) {
    const Entry &expected = kEntries[position];
    const int index = fraywick::stringIndex(expected.id);
    // The ids run 0..18 in table order, and the key names the position.
    EXPECT_EQ(index, static_cast<int>(position));
    char key[32] = {};
    // The number is padded to four digits, so entry 13 gets a key ending in "LStr/0013=" and its
    // full text ends in "= ". A key takes 28 characters plus the NUL, which fits the 32-byte
    // buffer.
    std::snprintf(key, sizeof key, "$$$/Kelo/Fraywick/LStr/%04d=", index);
    const char *text = descriptor->entries[position].text;
    // Building a std::string from a null pointer is undefined, so a missing text has to end the
    // test here.
    ASSERT_NE(text, nullptr);
    // The default text is appended and never used as a format, so the %ld and #{cr} marks in the
    // about text are compared literally.
    EXPECT_EQ(std::string(text), std::string(key) + expected.defaultText) << "entry " << position;
  }
}

}  // namespace
}  // namespace shelltest
