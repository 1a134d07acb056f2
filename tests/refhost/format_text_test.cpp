// The text services' formatting and copying, and their bounds.
#include "refhost/format_text.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

namespace refhost {
namespace {

// formatTextV takes a va_list, so this wrapper turns a plain argument list into one; the result is
// held in n because va_end must run before returning.
std::int32_t format(char *buffer, std::size_t capacity, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const std::int32_t n = formatTextV(buffer, capacity, fmt, args);
  va_end(args);
  return n;
}

// Each case passes both a and b, and arguments the format doesn't use are ignored. Here %ld reads
// a 32-bit value, and any conversion other than %ld and %% stays in the text as written.
TEST(FormatText, ConversionsTable) {
  const struct {
    const char *format;
    std::int32_t a;
    std::int32_t b;
    const char *expected;
  } cases[] = {
      {"Fraywick, v%ld.%ld", 1, 0, "Fraywick, v1.0"},
      {"%ld", INT32_MIN, 0, "-2147483648"},
      {"%ld|%ld", INT32_MAX, -1, "2147483647|-1"},
      {"100%%", 5, 0, "100%"},
      {"%%ld", 5, 0, "%ld"},
      {"%d %s %x %i", 5, 6, "%d %s %x %i"},
      {"%lx %l", 5, 6, "%lx %l"},
      {"ends with %", 5, 0, "ends with %"},
      {"%ld%ld", 12, 34, "1234"},
      {"", 1, 2, ""},
  };
  for (const auto &c : cases) {
    char buffer[64];
    std::memset(buffer, 'Z', sizeof(buffer));
    const std::int32_t n = format(buffer, sizeof(buffer), c.format, c.a, c.b);
    EXPECT_STREQ(buffer, c.expected) << c.format;
    EXPECT_EQ(n, static_cast<std::int32_t>(std::strlen(c.expected))) << c.format;
  }
}

TEST(FormatText, TruncatesAtTheCapacityWithNul) {
  const std::string longText(600, 'a');
  char buffer[300];
  std::memset(buffer, 'Z', sizeof(buffer));
  // The text has no percent sign, so it can serve as the format itself. Capacity counts the NUL
  // but the result doesn't: 256 gives 255.
  const std::int32_t n = format(buffer, 256, longText.c_str());
  EXPECT_EQ(n, 255);
  EXPECT_EQ(buffer[255], '\0');
  EXPECT_EQ(buffer[256], 'Z') << "nothing written past the capacity";
  EXPECT_EQ(std::string(buffer), std::string(255, 'a'));

  // A number cut in the middle.
  char small[5];
  // Five bytes hold four characters and the NUL, so -2147483648 becomes -214.
  format(small, sizeof(small), "%ld", INT32_MIN);
  EXPECT_STREQ(small, "-214");
}

TEST(FormatText, DegenerateArguments) {
  char buffer[8] = "keep";
  // This must come before the null format call, which empties the buffer.
  EXPECT_EQ(format(buffer, 0, "text"), 0);
  EXPECT_STREQ(buffer, "keep") << "capacity 0 writes nothing";
  EXPECT_EQ(format(buffer, sizeof(buffer), nullptr), 0);
  EXPECT_STREQ(buffer, "") << "a null format writes an empty text";
  EXPECT_EQ(format(nullptr, 10, "text"), 0);
  EXPECT_EQ(format(buffer, 1, "text"), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(CopyText, CopiesWithinTheBound) {
  char buffer[16];
  std::memset(buffer, 'Z', sizeof(buffer));
  // The bound includes the NUL: 6 leaves five letters, with the NUL at index 5 and index 6
  // untouched.
  EXPECT_EQ(copyTextBounded(buffer, 6, "Fraywick"), buffer);
  EXPECT_STREQ(buffer, "Frayw");
  EXPECT_EQ(buffer[6], 'Z');
  copyTextBounded(buffer, kUnboundedText, "Fraywick");
  EXPECT_STREQ(buffer, "Fraywick");
  copyTextBounded(buffer, sizeof(buffer), nullptr);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(copyTextBounded(nullptr, 10, "x"), nullptr);
}

// Lists what follows each percent sign: "ld" for %ld, otherwise one character, or an empty string
// at the end of the text. A %% pair is skipped, so %%%ld yields just "ld".
TEST(FormatConversions, ListsArgumentConversions) {
  const std::pair<const char *, std::vector<std::string>> cases[] = {
      {"v%ld.%ld", {"ld", "ld"}}, {"100%% done", {}}, {"%d%s", {"d", "s"}}, {"tail %", {""}},
      {"%%%ld", {"ld"}},          {"%lx", {"l"}},     {"plain", {}},
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(formatConversions(text), expected) << text;
}

}  // namespace
}  // namespace refhost
