// String tables built from a module's descriptor, and translation catalogs.
#include "refhost/string_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace refhost {
namespace {

// A descriptor over texts, with the terminator a module puts last.
struct Descriptor {
  // Only the pointers are stored, so the strings behind them must outlive the Descriptor. The
  // record in turn points into this object's own vector, and a copied Descriptor would still point
  // at the entries of its source.
  explicit Descriptor(std::vector<const char *> texts) {
    for (const char *t : texts) entries.push_back({t, 0, 0, 0});
    // A null text is what ends the list; StopsAtTheTerminatorBeforeTheCount clears nothing but
    // that field and the table ends there.
    entries.push_back({nullptr, ~0ull, ~0ull, 0});
    // Filled in last because push_back may move the array that data() points to. The count
    // includes the terminator, so two texts give a count of 3.
    record = {"FX", entries.size(), entries.data()};
  }
  std::vector<fx::StringEntry> entries;
  fx::StringTableDescriptor record = {};
};

// Returns null on refusal and leaves the reason in error, which the tests print or search.
std::unique_ptr<StringTable> build(const Descriptor &d, const Catalog &catalog,
                                   std::string &error) {
  return StringTable::fromDescriptor(&d.record, catalog, error);
}

// The key ends at the first equals sign, so "$$$/K/0001=a=b" gives the text "a=b". An entry with
// no equals sign is all key, and its text is empty rather than null.
TEST(StringTable, AnswersDefaultTextsSplitAtTheFirstEquals) {
  const Descriptor d(
      {"$$$/K/0000=v%ld.%ld", "$$$/K/0001=a=b", "$$$/K/0002= ", "$$$/K/0003=", "no-equals"});
  std::string error;
  const auto table = build(d, Catalog{}, error);
  ASSERT_NE(table, nullptr) << error;
  // The record claims 6 entries here; the terminator is not part of the size.
  ASSERT_EQ(table->size(), 5u);
  const std::pair<int, const char *> texts[] = {
      {0, "v%ld.%ld"}, {1, "a=b"}, {2, " "}, {3, ""}, {4, ""}};
  for (const auto &[index, text] : texts) EXPECT_STREQ(table->text(index), text) << index;
  EXPECT_EQ(table->key(1), "$$$/K/0001");
  EXPECT_EQ(table->key(4), "no-equals");
}

TEST(StringTable, IndicesOutsideTheTableAnswerNull) {
  const Descriptor d({"k0=zero", "k1=one"});
  std::string error;
  const auto table = build(d, Catalog{}, error);
  ASSERT_NE(table, nullptr);
  // With two entries, 2 is the first index past the end and also the terminator's place in the
  // array. Null marks an index outside the table, while an entry without text answers "".
  for (const int index : {-1, 2, 19, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(table->text(index), nullptr) << index;
  }
}

TEST(StringTable, StopsAtTheTerminatorBeforeTheCount) {
  Descriptor d({"k0=zero", "k1=one"});
  // Writing the entry in place does not move the vector, so the record stays valid. Its count is
  // still 3, yet only k0 is taken and k1 is lost.
  d.entries[1].text = nullptr;  // an early terminator
  std::string error;
  const auto table = build(d, Catalog{}, error);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->size(), 1u);
  EXPECT_EQ(table->text(1), nullptr);
}

TEST(StringTable, RefusesMalformedDescriptors) {
  std::string error;
  EXPECT_EQ(StringTable::fromDescriptor(nullptr, Catalog{}, error), nullptr);
  EXPECT_NE(error.find("null"), std::string::npos);

  Descriptor huge({"k=v"});
  // The array really holds one text and a terminator, so a walk would have ended early. The count
  // is refused on its own account, before the terminator can hide it.
  huge.record.count = kMaxStringEntries + 1;
  EXPECT_EQ(build(huge, Catalog{}, error), nullptr);
  EXPECT_NE(error.find("claims 4097 entries"), std::string::npos) << error;

  Descriptor noEntries({"k=v"});
  // The count stays 2, so the record claims entries while giving no array to read them from.
  noEntries.record.entries = nullptr;
  EXPECT_EQ(build(noEntries, Catalog{}, error), nullptr);
  EXPECT_NE(error.find("no entries"), std::string::npos) << error;

  // Ten characters past the limit, but still terminated, so reading it is defined. The string must
  // stay alive as long as tooLong, which keeps only its pointer.
  const std::string endless(kMaxEntryLength + 10, 'x');
  const Descriptor tooLong({endless.c_str()});
  EXPECT_EQ(build(tooLong, Catalog{}, error), nullptr);
  EXPECT_NE(error.find("does not end within"), std::string::npos) << error;
}

TEST(StringTable, TextsStayPutWhileTheTableLives) {
  std::vector<std::string> owned;
  for (int i = 0; i < 200; ++i)
    owned.push_back("key" + std::to_string(i) + "=text " + std::to_string(i));
  std::vector<const char *> texts;
  // Pointers are taken in a second loop, once owned has stopped growing; a reallocation in between
  // could move short strings and leave the earlier pointers dangling.
  for (const auto &s : owned) texts.push_back(s.c_str());
  const Descriptor d(texts);
  std::string error;
  const auto table = build(d, Catalog{}, error);
  ASSERT_NE(table, nullptr);
  // Both pointers are fetched before the source strings go away, so the later checks read through
  // addresses handed out earlier.
  const char *first = table->text(0);
  const char *last = table->text(199);
  owned.clear();  // the module's texts are copied, not referenced
  // Both sides are char pointers, so this compares addresses, not characters: asking again must
  // give the same storage.
  EXPECT_EQ(table->text(0), first);
  EXPECT_STREQ(first, "text 0");
  EXPECT_STREQ(last, "text 199");
}

TEST(Catalog, ParsesLinesSkippingBlanksAndComments) {
  Catalog catalog;
  const std::string content =
      "# translations\n"
      "\n"
      "$$$/K/0001=Kantentyp\r\n"
      "$$$/K/0002=a=b\n"
      "$$$/K/0003= \n"
      "#$$$/K/0004=commented out";
  // An empty return value means success; otherwise it is the message. The last line of the content
  // has no newline, which must not be an error.
  ASSERT_EQ(parseCatalog(content, "de.txt", catalog), "");
  ASSERT_EQ(catalog.entries.size(), 3u);
  EXPECT_EQ(catalog.entries.at("$$$/K/0001").text, "Kantentyp") << "CR of CRLF dropped";
  EXPECT_EQ(catalog.entries.at("$$$/K/0001").line, 3);
  EXPECT_EQ(catalog.entries.at("$$$/K/0002").text, "a=b");
  EXPECT_EQ(catalog.entries.at("$$$/K/0003").text, " ") << "spaces are text";
}

// Parsing stops with a message that starts with the source name and line. A repeated key is an
// error, not an override, and the message gives the line of the first translation too.
TEST(Catalog, RefusesMalformedLinesNamingThem) {
  const std::pair<const char *, const char *> cases[] = {
      {"k=v\nno equals here\n", "de.txt:2: expected key=text"},
      {"\n\n=value\n", "de.txt:3: empty key"},
      {"k=one\nk=two\n", "de.txt:2: second translation of k (first on line 1)"},
  };
  for (const auto &[content, message] : cases) {
    Catalog catalog;
    EXPECT_EQ(parseCatalog(content, "de.txt", catalog), message);
  }
}

TEST(Catalog, MissingFileIsNamed) {
  Catalog catalog;
  EXPECT_EQ(loadCatalog("/nonexistent/cat.txt", catalog),
            "/nonexistent/cat.txt: cannot open the catalog");
}

TEST(Catalog, LoadsFromAFile) {
  const auto path = std::filesystem::path(FRAYWICK_TEST_BINARY_DIR) / "catalog_load.txt";
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before loadCatalog opens it.
  std::ofstream(path) << "k=translated\n";
  Catalog catalog;
  ASSERT_EQ(loadCatalog(path.string(), catalog), "");
  EXPECT_EQ(catalog.entries.at("k").text, "translated");
  // The source is kept because later refusals by the table use it as their prefix, as in
  // "cat.txt:4:".
  EXPECT_EQ(catalog.source, path.string());
}

// Only the sequence of conversions has to agree, not the words around it. "%%" prints a percent
// sign and takes no argument, so it counts as no conversion: k1 may gain one and k2 may lose its
// own.
TEST(StringTable, UsesTranslationsWhoseConversionsMatch) {
  const Descriptor d({"k0=Fraywick, v%ld.%ld", "k1=Edge Type", "k2=100%% sure"});
  const struct {
    const char *key;
    const char *translation;
    int index;
  } cases[] = {
      {"k0", "Version %ld.%ld von Fraywick", 0},
      {"k0", "%ld%ld", 0},
      {"k1", "Kantentyp 100%%", 1},
      {"k2", "ganz sicher", 2},
  };
  for (const auto &c : cases) {
    Catalog catalog;
    catalog.entries[c.key] = {c.translation, 1};
    std::string error;
    const auto table = build(d, catalog, error);
    ASSERT_NE(table, nullptr) << c.translation << ": " << error;
    EXPECT_STREQ(table->text(c.index), c.translation);
    // The default text stays available unchanged even where entry 0 itself is translated.
    EXPECT_EQ(table->defaultText(0), "Fraywick, v%ld.%ld");
  }
}

// Number, order and length modifier must all agree, because a format string decides how the
// caller's arguments are read: "%s" in place of "%ld" would take a number for a pointer. A lone
// "%" counts as a conversion too.
TEST(StringTable, RefusesTranslationsWhoseConversionsDiffer) {
  const Descriptor d({"k0=Fraywick, v%ld.%ld", "k1=Edge Type"});
  const struct {
    const char *key;
    const char *translation;
    const char *message;
  } cases[] = {
      {"k0", "v%ld",
       "cat.txt:4: translation of k0 has % conversions %ld but its default text has %ld %ld"},
      {"k0", "v%ld.%ld.%ld", "conversions %ld %ld %ld but"},
      {"k0", "v%d.%ld", "conversions %d %ld but"},
      {"k0", "v%s.%ld", "conversions %s %ld but"},
      {"k1", "Typ %ld", "translation of k1 has % conversions %ld but its default text has none"},
      {"k1", "Typ %", "conversions % but its default text has none"},
  };
  for (const auto &c : cases) {
    Catalog catalog;
    catalog.source = "cat.txt";
    catalog.entries[c.key] = {c.translation, 4};
    std::string error;
    // One bad translation refuses the whole table, although the other entry would have been
    // usable.
    EXPECT_EQ(build(d, catalog, error), nullptr) << c.translation;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.translation << ": " << error;
  }
}

}  // namespace
}  // namespace refhost
