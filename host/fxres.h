// The resource container a module carries in its ".fxres" ELF section, and
// the registration property list inside it. All integers little-endian.
#pragma once

#include <cstdint>

namespace fx::fxres {

inline constexpr const char *kSectionName = ".fxres";

// Container: magic, uint32 count, then per resource: type (4 ASCII bytes),
// int32 id, int32 language, uint32 data length, data padded to 4.
inline constexpr char kMagic[4] = {'F', 'X', 'R', 'S'};
inline constexpr std::uint32_t kContainerHeaderSize = 8;
inline constexpr std::uint32_t kResourceHeaderSize = 16;

// The property list resource.
inline constexpr char kPropertyListType[4] = {'E', 'F', 'P', 'L'};
inline constexpr std::int32_t kPropertyListId = 16000;
inline constexpr std::int32_t kNeutralLanguage = 0;

// Property list: uint32 version (0), uint32 count, then per property:
// vendor (4 bytes), key (4 bytes), uint32 id (0), uint32 value length,
// value padded to 4. The length counts the value's own bytes.
inline constexpr std::uint32_t kPropertyListVersion = 0;
inline constexpr std::uint32_t kPropertyListHeaderSize = 8;
inline constexpr std::uint32_t kPropertyHeaderSize = 16;
inline constexpr char kVendor[4] = {'K', 'E', 'L', 'O'};

// Keys, in the order a module lists them.
inline constexpr char kKeyKind[4] = {'k', 'i', 'n', 'd'};              // 4 bytes "EFCT"
inline constexpr char kKeyName[4] = {'n', 'a', 'm', 'e'};              // text
inline constexpr char kKeyCategory[4] = {'c', 'a', 't', 'g'};          // text
inline constexpr char kKeyEntry64[4] = {'e', 'x', '6', '4'};           // text
inline constexpr char kKeyInterfaceVersion[4] = {'i', 'v', 'r', 's'};  // uint32
inline constexpr char kKeyStandardVersion[4] = {'s', 'v', 'r', 's'};   // uint32
inline constexpr char kKeyEffectVersion[4] = {'e', 'v', 'r', 's'};     // uint32
inline constexpr char kKeyInfoFlags[4] = {'i', 'f', 'l', 'g'};         // uint16
inline constexpr char kKeyGlobalFlags[4] = {'g', 'f', 'l', 'g'};       // uint32
inline constexpr char kKeyGlobalFlags2[4] = {'g', 'f', 'l', '2'};      // uint32
inline constexpr char kKeyMatchName[4] = {'m', 't', 'c', 'h'};         // text
inline constexpr char kKeyReservedFlags[4] = {'r', 'f', 'l', 'g'};     // uint32

inline constexpr char kKindEffect[4] = {'E', 'F', 'C', 'T'};

}  // namespace fx::fxres
