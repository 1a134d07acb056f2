// The host's string tables: built from a module's descriptor, each entry's
// "key=default" split at the first "=", a translation from a catalog taking
// the default's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/records.h"

namespace refhost {

// Descriptors claiming more entries than this are refused as malformed.
inline constexpr std::uint64_t kMaxStringEntries = 4096;
// An entry's text must end within this many bytes.
inline constexpr std::size_t kMaxEntryLength = 64 * 1024;

struct CatalogEntry {
  std::string text;
  int line = 0;
};

// Translations keyed by the full string key, from "key=text" lines.
struct Catalog {
  std::string source;  // file name, for messages
  std::map<std::string, CatalogEntry, std::less<>> entries;
};

// Parses catalog text: "key=text" lines split at the first "="; blank lines
// and lines starting with "#" are skipped. "" on success, else a message
// naming the source and line.
std::string parseCatalog(std::string_view content, const std::string &sourceName, Catalog &out);
std::string loadCatalog(const std::string &path, Catalog &out);

class StringTable {
 public:
  // Reads the descriptor (bounded by kMaxStringEntries and kMaxEntryLength,
  // stopping at the terminator) and applies the catalog's translations.
  // Refuses a translation whose % conversions differ from its default's.
  // Null with `error` set on failure.
  static std::unique_ptr<StringTable> fromDescriptor(const fx::StringTableDescriptor *descriptor,
                                                     const Catalog &catalog, std::string &error);

  std::size_t size() const { return entries_.size(); }
  // The display text of an entry, null for an index the table lacks. Stays
  // valid for the table's lifetime.
  const char *text(std::int32_t index) const;
  const std::string &key(std::size_t index) const { return entries_[index].key; }
  const std::string &defaultText(std::size_t index) const { return entries_[index].defaultText; }

 private:
  struct Entry {
    std::string key;
    std::string defaultText;
    std::string text;  // what getString answers
  };
  std::vector<Entry> entries_;
};

}  // namespace refhost
