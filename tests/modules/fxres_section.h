// Builds the ".fxres" resource section of a test module at compile time:
// the container with the one property list resource and its twelve
// registration properties.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace testmod {

struct Registration {
  std::string_view name;  // localisable "$$$/...=Text"
  std::string_view category;
  std::string_view entryPoint;
  std::string_view matchName;
  std::uint32_t effectVersion = 0;
};

constexpr std::size_t padded(std::size_t n) {
  return (n + 3) / 4 * 4;
}

constexpr std::size_t listSize(const Registration &r) {
  // Header, then per property 16 bytes of header and the padded value.
  std::size_t n = 8;
  const std::size_t texts[] = {r.name.size() + 1, r.category.size() + 1, r.entryPoint.size() + 1,
                               r.matchName.size() + 1};
  for (std::size_t t : texts) n += 16 + padded(t);
  n += 7 * (16 + 4) + (16 + 4);  // kind, six uint32 values, the uint16 padded
  return n;
}

constexpr std::size_t sectionSize(const Registration &r) {
  return 8 + 16 + padded(listSize(r));
}

template <std::size_t N>
struct Writer {
  std::array<std::uint8_t, N> bytes{};
  std::size_t at = 0;
  constexpr void raw(std::string_view s) {
    for (char c : s) bytes[at++] = static_cast<std::uint8_t>(c);
  }
  constexpr void u32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) bytes[at++] = static_cast<std::uint8_t>(v >> shift);
  }
  constexpr void pad() {
    while (at % 4 != 0) bytes[at++] = 0;
  }
  constexpr void header(std::string_view key, std::uint32_t length) {
    raw("KELO");
    raw(key);
    u32(0);
    u32(length);
  }
  constexpr void text(std::string_view key, std::string_view value) {
    header(key, static_cast<std::uint32_t>(value.size() + 1));
    raw(value);
    bytes[at++] = 0;
    pad();
  }
  constexpr void number(std::string_view key, std::uint32_t value) {
    header(key, 4);
    u32(value);
  }
};

template <const Registration &R>
constexpr std::array<std::uint8_t, sectionSize(R)> fxresBytes() {
  Writer<sectionSize(R)> w;
  w.raw("FXRS");
  w.u32(1);
  w.raw("EFPL");
  w.u32(16000);
  w.u32(0);
  w.u32(static_cast<std::uint32_t>(listSize(R)));
  w.u32(0);   // list version
  w.u32(12);  // properties
  w.header("kind", 4);
  w.raw("EFCT");
  w.text("name", R.name);
  w.text("catg", R.category);
  w.text("ex64", R.entryPoint);
  w.number("ivrs", 2);
  w.number("svrs", 13);
  w.number("evrs", R.effectVersion);
  w.header("iflg", 2);
  w.bytes[w.at++] = 0;
  w.bytes[w.at++] = 0;
  w.pad();
  w.number("gflg", 0);
  w.number("gfl2", 0x40);
  w.text("mtch", R.matchName);
  w.number("rflg", 0);
  w.pad();
  return w.bytes;
}

}  // namespace testmod

// Places the section in the module; `registration` names a namespace-scope
// constexpr testmod::Registration.
#define TESTMOD_FXRES_SECTION(registration)                                       \
  alignas(4) [[gnu::section(".fxres"), gnu::used]] constexpr auto kFxresSection = \
      ::testmod::fxresBytes<registration>()
