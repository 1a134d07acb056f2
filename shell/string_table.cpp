/*
 * Builds the table of localisable strings at compile time and hands out its descriptor. The
 * default texts are joined with numbered keys into one character pool, the entries point into that
 * pool, and the descriptor points at the entries. All three have static storage, so the pointers
 * stay valid for as long as the module is loaded.
 */
#include "shell/string_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/string_id.h"

namespace fraywick {
namespace {

constexpr std::string_view kKeyPrefix = "$$$/Kelo/Fraywick/LStr/";
constexpr std::size_t kKeyDigits = 4;

// Default texts, by StringId. Each entry becomes "<prefix><index>=<text>".
constexpr std::array<std::string_view, kStringCount> kDefaultTexts = {
    "Fraywick, v%ld.%ld"
    "#{cr}#{cr}"
    "Copyright 2026 the Fraywick developers."
    "#{cr}#{cr}"
    "Roughens the alpha edges of a layer.",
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
    "Failed to acquire suite.",
    "Failed to release suite.",
};
static_assert(kStringCount < 10000, "the key holds the index in four digits");

// A missing initialiser above would leave an empty text at the end.
constexpr bool everyTextPresent() {
  // The single space at index 13 is not empty, so it passes.
  for (std::string_view text : kDefaultTexts) {
    if (text.empty()) return false;
  }
  return true;
}
static_assert(everyTextPresent());

// "Border" takes 23 + 4 + 1 + 6 + 1 = 35 chars.
constexpr std::size_t entryLength(std::string_view text) {
  return kKeyPrefix.size() + kKeyDigits + 1 + text.size() + 1;  // '=' and the NUL
}

constexpr std::size_t poolSize() {
  std::size_t size = 0;
  for (std::string_view text : kDefaultTexts) size += entryLength(text);
  return size;
}

// Every "key=default" text, NUL-terminated, back to back.
struct TextPool {
  std::array<char, poolSize()> chars{};
  std::array<std::size_t, kStringCount> offsets{};
};

// Must write exactly what entryLength counts: a write past the end of chars would stop the
// compilation.
consteval TextPool buildPool() {
  TextPool pool{};
  std::size_t at = 0;
  for (std::size_t index = 0; index < kDefaultTexts.size(); ++index) {
    pool.offsets[index] = at;
    for (char c : kKeyPrefix) pool.chars[at++] = c;
    // Index 17 gives the digits 0, 0, 1, 7, so its key ends in "0017".
    std::size_t divisor = 1000;
    for (std::size_t digit = 0; digit < kKeyDigits; ++digit) {
      pool.chars[at++] = static_cast<char>('0' + (index / divisor) % 10);
      divisor /= 10;
    }
    pool.chars[at++] = '=';
    for (char c : kDefaultTexts[index]) pool.chars[at++] = c;
    pool.chars[at++] = '\0';
  }
  return pool;
}

constexpr TextPool kPool = buildPool();

constexpr std::size_t kEntryCount = kStringCount + 1;  // the strings and the terminator
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

consteval std::array<fx::StringEntry, kEntryCount> buildEntries() {
  std::array<fx::StringEntry, kEntryCount> entries{};
  for (std::size_t index = 0; index < kDefaultTexts.size(); ++index) {
    entries[index] = fx::StringEntry{kPool.chars.data() + kPool.offsets[index], 0, 0, 0};
  }
  // The terminator has a null text and all bits set in its next two fields.
  entries[kEntryCount - 1] = fx::StringEntry{nullptr, kAllBits, kAllBits, 0};
  return entries;
}

constinit std::array<fx::StringEntry, kEntryCount> entries = buildEntries();

// The count of 20 includes the terminator.
constinit fx::StringTableDescriptor descriptor = {"FX", kEntryCount, entries.data()};

}  // namespace

fx::StringTableDescriptor *stringTableDescriptor() {
  return &descriptor;
}

}  // namespace fraywick
