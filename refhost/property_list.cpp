/*
 * Decodes the registration properties out of a resource section, refusing malformed bytes with a
 * message instead of throwing its own errors. parseResourceContainer walks the resources, picks
 * the one matching type, id and language, and hands its bytes to parsePropertyList. That one
 * checks each known property against a table of keys and encodings before copying it into a named
 * field. The first problem ends the parse, and the caller's list is replaced only after a whole
 * list has parsed.
 */
#include "refhost/property_list.h"

#include <algorithm>
#include <cstring>

#include "host/fxres.h"
#include "refhost/byte_reader.h"

namespace refhost {
namespace {

namespace res = fx::fxres;

bool sameCode(const std::array<char, 4> &code, const char (&expected)[4]) {
  return std::memcmp(code.data(), expected, 4) == 0;
}

// Copies four bytes without looking at the span's size, so callers must pass at least four;
// parsePropertyList passes what in.take(4) returned.
std::array<char, 4> toCode(std::span<const std::uint8_t> bytes) {
  std::array<char, 4> code = {};
  std::memcpy(code.data(), bytes.data(), 4);
  return code;
}

// A four-character code for messages, non-printable bytes as "?".
std::string printable(const std::array<char, 4> &code) {
  std::string out;
  for (const char c : code) {
    const auto u = static_cast<unsigned char>(c);
    out += (u >= 0x20 && u < 0x7F) ? c : '?';
  }
  return out;
}

// Assembles the value least significant byte first, whatever the machine's own byte order: 01 02
// 00 00 gives 1 + 2 * 256 = 513. The vector must hold four bytes, which checkValue has established
// for U32 keys.
std::uint32_t readU32(const std::vector<std::uint8_t> &v) {
  return static_cast<std::uint32_t>(v[0]) | static_cast<std::uint32_t>(v[1]) << 8 |
         static_cast<std::uint32_t>(v[2]) << 16 | static_cast<std::uint32_t>(v[3]) << 24;
}

enum class Encoding { Kind, Text, U32, U16 };

struct KnownKey {
  const char (*key)[4];
  Encoding encoding;
};

// The row number also indexes `seen` in parsePropertyList. A key added here needs a branch in
// assign() too, or its value is checked and then reaches only the raw property list.
constexpr KnownKey kKnownKeys[] = {
    {&res::kKeyKind, Encoding::Kind},
    {&res::kKeyName, Encoding::Text},
    {&res::kKeyCategory, Encoding::Text},
    {&res::kKeyEntry64, Encoding::Text},
    {&res::kKeyInterfaceVersion, Encoding::U32},
    {&res::kKeyStandardVersion, Encoding::U32},
    {&res::kKeyEffectVersion, Encoding::U32},
    {&res::kKeyInfoFlags, Encoding::U16},
    {&res::kKeyGlobalFlags, Encoding::U32},
    {&res::kKeyGlobalFlags2, Encoding::U32},
    {&res::kKeyMatchName, Encoding::Text},
    {&res::kKeyReservedFlags, Encoding::U32},
};

// Checks that the value has the length its key's encoding asks for.
std::string checkValue(const Property &p, Encoding encoding) {
  const std::string key = printable(p.key);
  const std::size_t n = p.value.size();
  switch (encoding) {
    case Encoding::Kind:
      if (n != 4) return "property '" + key + "' has length " + std::to_string(n) + ", expected 4";
      return "";
    case Encoding::U32:
      if (n != 4) return "property '" + key + "' has length " + std::to_string(n) + ", expected 4";
      return "";
    case Encoding::U16:
      if (n != 2) return "property '" + key + "' has length " + std::to_string(n) + ", expected 2";
      return "";
    case Encoding::Text: {
      if (n == 0 || p.value.back() != 0) return "text property '" + key + "' lacks its final NUL";
      // The last byte is known to be NUL here, so the search always finds one. In "a", NUL, "b",
      // NUL the first is at index 1 and not at the last index 3, so the text is refused; a lone
      // NUL passes as empty text.
      const auto firstNul = std::find(p.value.begin(), p.value.end(), std::uint8_t{0});
      if (firstNul != p.value.end() - 1)
        return "text property '" + key + "' holds a NUL before its end";
      return "";
    }
  }
  return "";
}

// Relies on checkValue having passed for this property: text() drops the final NUL by subtracting
// one from the size, which would wrap on an empty value, and the integer branches index bytes
// without a check.
void assign(PropertyList &out, const Property &p) {
  const auto text = [&p] {
    return std::string(reinterpret_cast<const char *>(p.value.data()), p.value.size() - 1);
  };
  if (sameCode(p.key, res::kKeyKind)) {
    out.kind.assign(reinterpret_cast<const char *>(p.value.data()), 4);
  } else if (sameCode(p.key, res::kKeyName)) {
    out.name = text();
  } else if (sameCode(p.key, res::kKeyCategory)) {
    out.category = text();
  } else if (sameCode(p.key, res::kKeyEntry64)) {
    out.entryPoint = text();
  } else if (sameCode(p.key, res::kKeyInterfaceVersion)) {
    out.interfaceVersion = readU32(p.value);
  } else if (sameCode(p.key, res::kKeyStandardVersion)) {
    out.standardVersion = readU32(p.value);
  } else if (sameCode(p.key, res::kKeyEffectVersion)) {
    out.effectVersion = readU32(p.value);
  } else if (sameCode(p.key, res::kKeyInfoFlags)) {
    // Low byte first, as in readU32: 34 12 in hex becomes 0x1234. The operands are promoted to
    // int, hence the cast back to 16 bits.
    out.infoFlags = static_cast<std::uint16_t>(p.value[0] | p.value[1] << 8);
  } else if (sameCode(p.key, res::kKeyGlobalFlags)) {
    out.globalFlags = readU32(p.value);
  } else if (sameCode(p.key, res::kKeyGlobalFlags2)) {
    out.globalFlags2 = readU32(p.value);
  } else if (sameCode(p.key, res::kKeyMatchName)) {
    out.matchName = text();
  } else if (sameCode(p.key, res::kKeyReservedFlags)) {
    out.reservedFlags = readU32(p.value);
  }
}

}  // namespace

// The result is a view into the argument's characters, so it must not outlive them. Only the first
// "=" splits: "a=b=c" shows "b=c".
std::string_view displayText(std::string_view localisable) {
  const auto eq = localisable.find('=');
  return eq == std::string_view::npos ? localisable : localisable.substr(eq + 1);
}

std::string parsePropertyList(std::span<const std::uint8_t> data, PropertyList &out) {
  ByteReader in(data);
  const auto version = in.u32();
  const auto count = in.u32();
  if (!version || !count) return "property list truncated in its header";
  if (*version != res::kPropertyListVersion) {
    return "property list version " + std::to_string(*version) + " is not supported";
  }
  // Dividing the bytes left, rather than multiplying the count, cannot overflow however large the
  // claimed count is. An impossible count is thus refused before the loop starts.
  if (*count > in.remaining() / res::kPropertyHeaderSize) {
    return "property list claims " + std::to_string(*count) + " properties but holds only " +
           std::to_string(in.remaining()) + " bytes";
  }
  PropertyList list;
  bool seen[std::size(kKnownKeys)] = {};
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto vendor = in.take(4);
    const auto key = in.take(4);
    const auto id = in.u32();
    const auto length = in.u32();
    if (!vendor || !key || !id || !length) {
      return "property " + std::to_string(i) + " truncated in its header";
    }
    Property p;
    p.vendor = toCode(*vendor);
    p.key = toCode(*key);
    p.id = *id;
    const auto value = in.take(*length);
    if (!value) {
      return "property " + std::to_string(i) + " ('" + printable(p.key) + "') claims " +
             std::to_string(*length) + " bytes but the list ends first";
    }
    // The stored length covers the value alone, so the padding is skipped separately and never
    // enters p.value. Without the skip the next header would be read from the wrong position.
    if (!in.skip(padTo4(*length))) {
      return "property " + std::to_string(i) + " ('" + printable(p.key) + "') lacks its padding";
    }
    p.value.assign(value->begin(), value->end());
    // Only properties of this vendor with a key in the table are checked for length and
    // duplicates. Others are kept below as raw bytes, repeated or not, so an unknown property does
    // not fail the parse.
    if (sameCode(p.vendor, res::kVendor)) {
      for (std::size_t k = 0; k < std::size(kKnownKeys); ++k) {
        if (!sameCode(p.key, *kKnownKeys[k].key)) continue;
        if (seen[k]) return "property '" + printable(p.key) + "' appears more than once";
        seen[k] = true;
        if (auto error = checkValue(p, kKnownKeys[k].encoding); !error.empty()) return error;
        assign(list, p);
      }
    }
    list.properties.push_back(std::move(p));
  }
  // Everything was gathered in a local list, so an early return above leaves `out` as the caller
  // had it.
  out = std::move(list);
  return "";
}

std::string parseResourceContainer(std::span<const std::uint8_t> section, PropertyList &out) {
  ByteReader in(section);
  const auto magic = in.take(4);
  const auto count = in.u32();
  if (!magic || !count) return "resource container truncated in its header";
  if (std::memcmp(magic->data(), res::kMagic, 4) != 0) return "resource container has a bad magic";
  if (*count > in.remaining() / res::kResourceHeaderSize) {
    return "resource container claims " + std::to_string(*count) + " resources but holds only " +
           std::to_string(in.remaining()) + " bytes";
  }
  // The optional tells "not found" apart from a list resource of length zero, which is found and
  // then refused by parsePropertyList as truncated in its header.
  std::optional<std::span<const std::uint8_t>> list;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto type = in.take(4);
    const auto id = in.i32();
    const auto language = in.i32();
    const auto length = in.u32();
    if (!type || !id || !language || !length) {
      return "resource " + std::to_string(i) + " truncated in its header";
    }
    const auto data = in.take(*length);
    if (!data) {
      return "resource " + std::to_string(i) + " claims " + std::to_string(*length) +
             " bytes but the container ends first";
    }
    if (!in.skip(padTo4(*length))) return "resource " + std::to_string(i) + " lacks its padding";
    if (std::memcmp(type->data(), res::kPropertyListType, 4) == 0 && *id == res::kPropertyListId &&
        *language == res::kNeutralLanguage) {
      // The loop carries on after a match, so a second matching resource or a damaged later one
      // still refuses the whole container.
      if (list) return "more than one property list resource";
      list = *data;
    }
  }
  if (!list) return "no property list resource (EFPL 16000)";
  return parsePropertyList(*list, out);
}

}  // namespace refhost
