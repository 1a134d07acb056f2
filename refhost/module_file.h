// Reads what a module file declares without loading it: its registration
// property list and its defined dynamic symbols. The file is untrusted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "refhost/property_list.h"

namespace refhost {

struct DynamicSymbol {
  std::string name;
  std::uint8_t binding = 0;  // STB_*
  std::uint8_t type = 0;     // STT_*
};

// Reads the ".fxres" section of the ELF64 x86-64 shared library at `path`
// and parses its property list. Refuses a list that is not of kind effect or
// names no entry point. "" on success, else a message naming the file and
// the reason.
std::string readModuleProperties(const std::string &path, PropertyList &out);

// The same, over file bytes already in memory; `fileName` is for messages.
std::string readModulePropertiesFromBytes(std::span<const std::uint8_t> file,
                                          const std::string &fileName, PropertyList &out);

// Lists the defined symbols of the file's dynamic symbol table (what
// `nm -D --defined-only` prints). "" on success, else the reason.
std::string readDefinedDynamicSymbols(const std::string &path, std::vector<DynamicSymbol> &out);
std::string readDefinedDynamicSymbolsFromBytes(std::span<const std::uint8_t> file,
                                               const std::string &fileName,
                                               std::vector<DynamicSymbol> &out);

}  // namespace refhost
