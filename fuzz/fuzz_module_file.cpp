// The module file reader over arbitrary bytes: as a whole ELF file, as a
// resource section and as a bare property list. Whatever the bytes, no
// parser may crash, and a list it accepts must name an effect and an entry.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "refhost/module_file.h"
#include "refhost/property_list.h"

namespace {

void requireAccepted(const std::string &error, const refhost::PropertyList &list) {
  if (!error.empty()) return;
  if (list.kind != "EFCT" || list.entryPoint.empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  refhost::PropertyList fromFile;
  requireAccepted(refhost::readModulePropertiesFromBytes(bytes, "input", fromFile), fromFile);

  // A name read from the file cannot be longer than the file.
  std::vector<refhost::DynamicSymbol> symbols;
  (void)refhost::readDefinedDynamicSymbolsFromBytes(bytes, "input", symbols);
  for (const refhost::DynamicSymbol &symbol : symbols) {
    if (symbol.name.size() > size) __builtin_trap();
  }

  refhost::PropertyList fromSection;
  (void)refhost::parseResourceContainer(bytes, fromSection);
  refhost::PropertyList fromList;
  (void)refhost::parsePropertyList(bytes, fromList);
  return 0;
}
