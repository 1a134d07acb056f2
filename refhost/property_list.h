// The registration property list a module carries in its ".fxres" section,
// and the parsers that read it from untrusted bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace refhost {

// One property exactly as stored, in file order.
struct Property {
  std::array<char, 4> vendor = {};
  std::array<char, 4> key = {};
  std::uint32_t id = 0;
  std::vector<std::uint8_t> value;  // the value's own bytes, padding excluded
};

struct PropertyList {
  std::string kind;        // the four bytes of `kind`, "EFCT" for an effect
  std::string name;        // localisable "key=default" text as stored
  std::string category;    // localisable "key=default" text as stored
  std::string entryPoint;  // `ex64`
  std::uint32_t interfaceVersion = 0;
  std::uint32_t standardVersion = 0;  // `svrs`
  std::uint32_t effectVersion = 0;
  std::uint16_t infoFlags = 0;
  std::uint32_t globalFlags = 0;
  std::uint32_t globalFlags2 = 0;
  std::string matchName;
  std::uint32_t reservedFlags = 0;
  std::vector<Property> properties;  // every property, in file order
};

// The text a localisable "$$$/...=Text" value shows: everything after the
// first "=", or the whole value when it has none.
std::string_view displayText(std::string_view localisable);

// Parses one property list resource's data into `out`.
// Returns "" on success, else the reason it was refused.
std::string parsePropertyList(std::span<const std::uint8_t> data, PropertyList &out);

// Parses a resource container (the whole ".fxres" section), finds the
// property list resource and parses it. "" on success, else the reason.
std::string parseResourceContainer(std::span<const std::uint8_t> section, PropertyList &out);

}  // namespace refhost
