#include "shell/registration.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/fxres.h"
#include "host/services.h"
#include "shell/version.h"

namespace fraywick {
namespace {

namespace fxres = fx::fxres;

enum class ValueKind { FourChars, Text, UInt32, UInt16 };

// One property: its key and value. Texts are stored with their NUL.
struct Property {
  const char *key = nullptr;  // four ASCII bytes
  ValueKind kind = ValueKind::UInt32;
  std::string_view chars;    // FourChars and Text
  std::uint32_t number = 0;  // UInt32 and UInt16
};

constexpr Property fourChars(const char (&key)[4], const char (&value)[4]) {
  return {key, ValueKind::FourChars, std::string_view(value, 4), 0};
}
constexpr Property text(const char (&key)[4], std::string_view value) {
  return {key, ValueKind::Text, value, 0};
}
constexpr Property uint32(const char (&key)[4], std::uint32_t value) {
  return {key, ValueKind::UInt32, {}, value};
}
constexpr Property uint16(const char (&key)[4], std::uint16_t value) {
  return {key, ValueKind::UInt16, {}, value};
}

// The registration properties, in the order the host reads them.
constexpr std::array kProperties = {
    fourChars(fxres::kKeyKind, fxres::kKindEffect),
    text(fxres::kKeyName, "$$$/Lumatrope/KeloEffect/Name/Fraywick=Fraywick"),
    text(fxres::kKeyCategory, "$$$/Lumatrope/KeloEffect/Category/Stylize=Stylize"),
    text(fxres::kKeyEntry64, fx::kEntryPointName),
    uint32(fxres::kKeyInterfaceVersion, 2),
    uint32(fxres::kKeyStandardVersion, 13),
    uint32(fxres::kKeyEffectVersion, kModuleVersion),
    uint16(fxres::kKeyInfoFlags, 0),
    // Startup sets no reply flag on success, in agreement with this word.
    uint32(fxres::kKeyGlobalFlags, 0),
    uint32(fxres::kKeyGlobalFlags2, 0x40),
    text(fxres::kKeyMatchName, "VRDN Fraywick"),
    uint32(fxres::kKeyReservedFlags, 0),
};

constexpr std::uint32_t valueLength(const Property &property) {
  switch (property.kind) {
    case ValueKind::FourChars:
      return 4;
    case ValueKind::Text:
      return static_cast<std::uint32_t>(property.chars.size() + 1);
    case ValueKind::UInt32:
      return 4;
    case ValueKind::UInt16:
      return 2;
  }
  return 0;
}

constexpr std::uint32_t padded(std::uint32_t length) {
  return (length + 3u) / 4u * 4u;
}

constexpr std::uint32_t listLength() {
  std::uint32_t length = fxres::kPropertyListHeaderSize;
  for (const Property &property : kProperties) {
    length += fxres::kPropertyHeaderSize + padded(valueLength(property));
  }
  return length;
}

constexpr std::uint32_t kSectionSize =
    fxres::kContainerHeaderSize + fxres::kResourceHeaderSize + padded(listLength());

using SectionBytes = std::array<std::uint8_t, kSectionSize>;

// Appends little-endian fields to the section under construction.
struct ByteWriter {
  SectionBytes bytes{};
  std::size_t at = 0;

  constexpr void chars(std::string_view text) {
    for (char c : text) bytes[at++] = static_cast<std::uint8_t>(c);
  }
  constexpr void fourCc(const char (&code)[4]) { chars(std::string_view(code, 4)); }
  constexpr void uint32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes[at++] = static_cast<std::uint8_t>(value >> shift);
    }
  }
  constexpr void uint16(std::uint16_t value) {
    bytes[at++] = static_cast<std::uint8_t>(value);
    bytes[at++] = static_cast<std::uint8_t>(value >> 8);
  }
  constexpr void int32(std::int32_t value) { uint32(static_cast<std::uint32_t>(value)); }
  // Zero bytes up to the next multiple of 4 from the start of the section;
  // every field before a padded value keeps 4-byte alignment.
  constexpr void padToFour() {
    while (at % 4 != 0) bytes[at++] = 0;
  }
};

consteval ByteWriter writeSection() {
  ByteWriter out{};
  out.fourCc(fxres::kMagic);
  out.uint32(1);  // one resource
  out.fourCc(fxres::kPropertyListType);
  out.int32(fxres::kPropertyListId);
  out.int32(fxres::kNeutralLanguage);
  out.uint32(listLength());
  out.uint32(fxres::kPropertyListVersion);
  out.uint32(static_cast<std::uint32_t>(kProperties.size()));
  for (const Property &property : kProperties) {
    out.fourCc(fxres::kVendor);
    out.chars(std::string_view(property.key, 4));
    out.uint32(0);  // property id
    out.uint32(valueLength(property));
    switch (property.kind) {
      case ValueKind::FourChars:
        out.chars(property.chars);
        break;
      case ValueKind::Text:
        out.chars(property.chars);
        out.chars(std::string_view("", 1));
        break;
      case ValueKind::UInt32:
        out.uint32(property.number);
        break;
      case ValueKind::UInt16:
        out.uint16(static_cast<std::uint16_t>(property.number));
        break;
    }
    out.padToFour();
  }
  out.padToFour();
  return out;
}

static_assert(writeSection().at == kSectionSize, "the writer and the length functions disagree");

// Read-only data with no relocations, so the section stays allocated and
// read-only; "used" keeps it although no code refers to it in the module.
// Formed straight from the writer: a named writer object would be a second
// copy of the list in the file's read-only data in unoptimised builds.
alignas(4)
    [[gnu::section(".fxres"), gnu::used]] constexpr SectionBytes kSection = writeSection().bytes;

}  // namespace

std::span<const std::uint8_t> registrationBytes() {
  return kSection;
}

}  // namespace fraywick
