/*
 * Turns catalog text into translations by key, and a module's descriptor into a table whose
 * entries show either their default text or a translation. The catalog has to be parsed first,
 * because fromDescriptor looks up each key while it builds. The table copies what it takes, so it
 * outlives both sources. Failures come back as message strings, and no half-read catalog or partly
 * built table reaches the caller.
 */
#include "refhost/string_table.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "refhost/format_text.h"

namespace refhost {
namespace {

std::string joinConversions(const std::vector<std::string> &list) {
  // The word "none" keeps a mismatch message readable when one side has no conversions; a list of
  // d and s gives "%d %s".
  if (list.empty()) return "none";
  std::string out;
  for (const auto &c : list) {
    if (!out.empty()) out += ' ';
    out += '%' + c;
  }
  return out;
}

}  // namespace

std::string parseCatalog(std::string_view content, const std::string &sourceName, Catalog &out) {
  // Entries gather in a local catalog that is moved out only after the last line, so a failed
  // parse leaves `out` as it was.
  Catalog catalog;
  catalog.source = sourceName;
  int lineNumber = 0;
  while (!content.empty()) {
    ++lineNumber;
    const auto newline = content.find('\n');
    std::string_view line = content.substr(0, newline);
    // Without the npos test, npos + 1 would wrap to 0 and the last line would be read again
    // forever.
    content = newline == std::string_view::npos ? std::string_view() : content.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Nothing is trimmed except the '\r' above, so a '#' after a space starts no comment.
    if (line.empty() || line.starts_with('#')) continue;
    const std::string where = sourceName + ":" + std::to_string(lineNumber) + ": ";
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return where + "expected key=text";
    if (eq == 0) return where + "empty key";
    const std::string key(line.substr(0, eq));
    // "a=b=c" stores "b=c" under a, and "a=" stores an empty translation. On a duplicate, emplace
    // keeps the first entry, whose line the message then cites.
    const auto [it, inserted] =
        catalog.entries.emplace(key, CatalogEntry{std::string(line.substr(eq + 1)), lineNumber});
    if (!inserted) {
      return where + "second translation of " + key + " (first on line " +
             std::to_string(it->second.line) + ")";
    }
  }
  out = std::move(catalog);
  return "";
}

std::string loadCatalog(const std::string &path, Catalog &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return path + ": cannot open the catalog";
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return path + ": cannot read the catalog";
  return parseCatalog(content.str(), path, out);
}

std::unique_ptr<StringTable> StringTable::fromDescriptor(
    const fx::StringTableDescriptor *descriptor, const Catalog &catalog, std::string &error) {
  if (descriptor == nullptr) {
    error = "string table descriptor is null";
    return nullptr;
  }
  if (descriptor->count > kMaxStringEntries) {
    error = "string table descriptor claims " + std::to_string(descriptor->count) + " entries";
    return nullptr;
  }
  if (descriptor->count > 0 && descriptor->entries == nullptr) {
    error = "string table descriptor has no entries";
    return nullptr;
  }
  auto table = std::unique_ptr<StringTable>(new StringTable());
  for (std::uint64_t i = 0; i < descriptor->count; ++i) {
    const char *text = descriptor->entries[i].text;
    if (text == nullptr) break;  // the terminator
    // At most kMaxEntryLength bytes are examined; reaching that count means no terminator was
    // found, so the longest accepted text is 65535 characters.
    const std::size_t length = strnlen(text, kMaxEntryLength);
    if (length == kMaxEntryLength) {
      error = "string table entry " + std::to_string(i) + " does not end within " +
              std::to_string(kMaxEntryLength) + " bytes";
      return nullptr;
    }
    const std::string_view whole(text, length);
    const auto eq = whole.find('=');
    Entry entry;
    // Without '=' the whole text becomes the key and the default is empty. Such entries are still
    // stored, which keeps table indices equal to descriptor indices.
    entry.key = std::string(whole.substr(0, eq));
    entry.defaultText =
        eq == std::string_view::npos ? std::string() : std::string(whole.substr(eq + 1));
    entry.text = entry.defaultText;
    if (const auto found = catalog.entries.find(entry.key); found != catalog.entries.end()) {
      const auto expected = formatConversions(entry.defaultText);
      const auto given = formatConversions(found->second.text);
      // One mismatch refuses the whole table instead of falling back to the default.
      if (expected != given) {
        error = catalog.source + ":" + std::to_string(found->second.line) + ": translation of " +
                entry.key + " has % conversions " + joinConversions(given) +
                " but its default text has " + joinConversions(expected);
        return nullptr;
      }
      entry.text = found->second.text;
    }
    table->entries_.push_back(std::move(entry));
  }
  error.clear();
  return table;
}

// An entry with empty text gives "", so null means only a bad index.
const char *StringTable::text(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
  return entries_[static_cast<std::size_t>(index)].text.c_str();
}

}  // namespace refhost
