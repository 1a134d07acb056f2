// Reading a module file's property list and dynamic symbols without loading
// it: the real module, and hostile files made here.
#include "refhost/module_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fxres_builder.h"

namespace refhost {
namespace {

// A test name from a case description.
std::string caseName(std::string name) {
  // The cast matters because isalnum is undefined for negative char values. gtest accepts letters,
  // digits and underscores in these names, so "32-bit class" becomes "32_bit_class"; two
  // descriptions that map to the same name would clash.
  for (auto &c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

using testing::Bytes;
using testing::ElfLayout;
using testing::SectionSpec;

// A valid file: .fxres at section 1, .dynsym 2, .dynstr 3, names 4.
Bytes goodFile(ElfLayout *layout = nullptr) {
  // The section order is relied on elsewhere: the edits below reach .fxres as header 1 and .dynsym
  // as header 2. A section put in front would make them damage the wrong header.
  std::vector<SectionSpec> sections = {{".fxres", SHT_PROGBITS, testing::effectContainer()}};
  for (auto &s : testing::dynamicSections({{"EffectMain"}, {"malloc", 0}}, 3)) {
    sections.push_back(s);
  }
  return testing::buildElf(sections, layout);
}

TEST(ModuleFile, RealModuleDeclaresTheEffect) {
  PropertyList list;
  ASSERT_EQ(readModuleProperties(FRAYWICK_MODULE_PATH, list), "");
  EXPECT_EQ(list.kind, "EFCT");
  EXPECT_EQ(list.name, "$$$/Lumatrope/KeloEffect/Name/Fraywick=Fraywick");
  // The stored name is a key, an equals sign and a text; displayText returns the text after the
  // sign.
  EXPECT_EQ(displayText(list.name), "Fraywick");
  EXPECT_EQ(list.category, "$$$/Lumatrope/KeloEffect/Category/Stylize=Stylize");
  EXPECT_EQ(displayText(list.category), "Stylize");
  EXPECT_EQ(list.entryPoint, "EffectMain");
  EXPECT_EQ(list.interfaceVersion, 2u);
  EXPECT_EQ(list.standardVersion, 13u);
  EXPECT_EQ(list.effectVersion, 0x80E00u);
  EXPECT_EQ(list.infoFlags, 0u);
  EXPECT_EQ(list.globalFlags, 0u);
  EXPECT_EQ(list.globalFlags2, 0x40u);
  EXPECT_EQ(list.matchName, "VRDN Fraywick");
  EXPECT_EQ(list.reservedFlags, 0u);
  EXPECT_EQ(list.properties.size(), 12u);
}

TEST(ModuleFile, RealModuleExportsOnlyTheEntryPoint) {
  std::vector<DynamicSymbol> symbols;
  ASSERT_EQ(readDefinedDynamicSymbols(FRAYWICK_MODULE_PATH, symbols), "");
  // Pins the exported set to exactly one symbol, so a helper that became visible in the dynamic
  // table would fail here.
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].name, "EffectMain");
  EXPECT_EQ(symbols[0].binding, STB_GLOBAL);
  EXPECT_EQ(symbols[0].type, STT_FUNC);
}

TEST(ModuleFile, BuiltFileParsesAndListsDefinedSymbolsOnly) {
  PropertyList list;
  ASSERT_EQ(readModulePropertiesFromBytes(goodFile(), "good.so", list), "");
  EXPECT_EQ(list.matchName, "TEST Tester");
  std::vector<DynamicSymbol> symbols;
  ASSERT_EQ(readDefinedDynamicSymbolsFromBytes(goodFile(), "good.so", symbols), "");
  ASSERT_EQ(symbols.size(), 1u) << "the undefined malloc is not listed";
  EXPECT_EQ(symbols[0].name, "EffectMain");
}

TEST(ModuleFile, UnreadablePathsAreNamed) {
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/dir/fx.so", "/nonexistent/dir/fx.so: cannot open"},
      {FRAYWICK_TEST_BINARY_DIR, std::string(FRAYWICK_TEST_BINARY_DIR) + ": not a regular file"},
      {"/dev/null", "/dev/null: not a regular file"},
  };
  for (const auto &[path, message] : cases) {
    PropertyList list;
    // rfind with position 0 can match at the start alone, so this tests for a prefix and lets the
    // reader add more detail after it.
    EXPECT_EQ(readModuleProperties(path, list).rfind(message, 0), 0u) << path;
    std::vector<DynamicSymbol> symbols;
    EXPECT_EQ(readDefinedDynamicSymbols(path, symbols).rfind(message, 0), 0u) << path;
  }
}

// One damaged file and the refusal it must meet. The bytes come from a function, so a file is
// built when its test runs rather than when the cases are registered, and the reason is a fragment
// of the error text.
struct HostileFile {
  const char *what;
  std::function<Bytes()> bytes;
  const char *reason;
};

// Starts from the file that the reader accepts and applies one edit, so the refusal can be put
// down to that edit. The layout tells the edit where the section headers landed.
Bytes edited(const std::function<void(Bytes &, const ElfLayout &)> &edit) {
  ElfLayout layout;
  Bytes b = goodFile(&layout);
  edit(b, layout);
  return b;
}

// Offset of a field inside the header of section `index`.
std::uint64_t field(const ElfLayout &l, std::size_t index, std::size_t offsetInHeader) {
  return l.sectionHeader[index] + offsetInHeader;
}

// Wraps a container in an otherwise sound file, for faults inside the container or its property
// list. It has no symbol table, so it suits the property reader alone.
Bytes fileWithFxres(const Bytes &fxres) {
  return testing::buildElf({{".fxres", SHT_PROGBITS, fxres}});
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of HostileFile.
// Without it a failing case would be shown as raw bytes of the struct.
void PrintTo(const HostileFile &c, std::ostream *os) {
  *os << c.what;
}

class HostileFileTest : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileFileTest, IsRefusedWithFileAndReason) {
  PropertyList list;
  const std::string error = readModulePropertiesFromBytes(GetParam().bytes(), "hostile.so", list);
  // The error must begin with the name passed in, so a user can tell which file was refused; the
  // reason may follow anywhere after it.
  EXPECT_EQ(error.rfind("hostile.so: ", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// The cases go from the outside in: ELF header, section table, .fxres section, container, property
// list. Each damages one layer and leaves those before it sound, so the reader gets as far as the
// check being tested.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFileTest,
    ::testing::Values(
        HostileFile{"empty", [] { return Bytes{}; }, "not an ELF file"},
        HostileFile{"text file",
                    [] {
                      return Bytes{'h', 'e', 'l', 'l', 'o'};
                    },
                    "not an ELF file"},
        HostileFile{"header cut",
                    [] {
                      const Bytes b = goodFile();
                      // Keeps the magic number but 40 of the header's 64 bytes, so the file is
                      // recognised as ELF and then found too short.
                      return Bytes(b.begin(), b.begin() + 40);
                    },
                    "truncated in its ELF header"},
        HostileFile{
            "32-bit class",
            [] { return edited([](Bytes &b, const ElfLayout &) { b[EI_CLASS] = ELFCLASS32; }); },
            "not a 64-bit ELF file"},
        HostileFile{
            "big-endian",
            [] { return edited([](Bytes &b, const ElfLayout &) { b[EI_DATA] = ELFDATA2MSB; }); },
            "not a little-endian"},
        HostileFile{"other machine",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &) {
                        testing::poke<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_machine),
                                                     EM_AARCH64);
                      });
                    },
                    "not built for x86-64"},
        HostileFile{"executable, not a library",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &) {
                        testing::poke<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_EXEC);
                      });
                    },
                    "not a shared library"},
        HostileFile{"no section headers",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &) {
                        // In ELF a section table offset of zero means that there is no table, so
                        // this is reported as absence and not as a bad position.
                        testing::poke<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff), 0);
                      });
                    },
                    "has no section headers"},
        HostileFile{"section table cut off",
                    [] {
                      Bytes b = goodFile();
                      // The section table is the last thing in the built file, so this cuts into
                      // its final 64-byte header.
                      b.erase(b.end() - 10, b.end());
                      return b;
                    },
                    "extend beyond the end of the file"},
        HostileFile{"section count too large",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &) {
                        // 0xFF00 is 65280 headers of 64 bytes, about 4 MB, far more than this
                        // small file holds. The table still starts at a valid place, so it is its
                        // length that fails.
                        testing::poke<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_shnum), 0xFF00);
                      });
                    },
                    "extend beyond the end of the file"},
        HostileFile{"section table offset past the end",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &) {
                        // Adding even one 64-byte header to this offset wraps around to 48, which
                        // looks like a position inside the file. The offset has to be compared
                        // with the file size by itself, before any sum.
                        testing::poke<std::uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff),
                                                     0xFFFFFFFFFFFFFFF0ull);
                      });
                    },
                    "section headers lie beyond the end of the file"},
        HostileFile{"wrong section header size",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &) {
                        // A 64-bit section header takes 64 bytes. With another stride, every
                        // header after the first would be read from the wrong place.
                        testing::poke<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_shentsize), 40);
                      });
                    },
                    "section headers of 40 bytes"},
        HostileFile{"name table index out of range",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &) {
                        // Far above the handful of sections in the file, so no header exists to
                        // take the names from.
                        testing::poke<std::uint16_t>(b, offsetof(Elf64_Ehdr, e_shstrndx), 77);
                      });
                    },
                    "name table index is out of range"},
        HostileFile{"section name outside the name table",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &l) {
                        // sh_name is an offset into the name table, and this one points past its
                        // end.
                        testing::poke<std::uint32_t>(b, field(l, 1, offsetof(Elf64_Shdr, sh_name)),
                                                     100000);
                      });
                    },
                    "name outside the name table"},
        HostileFile{".fxres beyond the file",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &l) {
                        // The section still starts inside the file, 8 bytes before the end, but
                        // its unchanged size carries it over.
                        testing::poke<std::uint64_t>(
                            b, field(l, 1, offsetof(Elf64_Shdr, sh_offset)), b.size() - 8);
                      });
                    },
                    ".fxres section lies beyond the end of the file"},
        HostileFile{".fxres size wrapping around",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &l) {
                        // This size is 8 short of wrapping to zero, so offset plus size comes to
                        // offset - 8, which lies inside the file. A check on the sum alone would
                        // accept it.
                        testing::poke<std::uint64_t>(b, field(l, 1, offsetof(Elf64_Shdr, sh_size)),
                                                     0xFFFFFFFFFFFFFFF8ull);
                      });
                    },
                    ".fxres section lies beyond the end of the file"},
        HostileFile{".fxres without data",
                    [] {
                      return edited([](Bytes &b, const ElfLayout &l) {
                        // A section of this type takes up no space in the file, so its offset and
                        // size do not describe bytes that can be read.
                        testing::poke<std::uint32_t>(b, field(l, 1, offsetof(Elf64_Shdr, sh_type)),
                                                     SHT_NOBITS);
                      });
                    },
                    ".fxres section holds no data"},
        HostileFile{"no .fxres",
                    [] {
                      return testing::buildElf({{".data", SHT_PROGBITS, Bytes{1, 2, 3, 4}}});
                    },
                    "has no .fxres section"},
        HostileFile{
            "two .fxres",
            [] {
              // Both copies are valid by themselves; the refusal is about not knowing which one to
              // believe.
              const Bytes c = testing::effectContainer();
              return testing::buildElf({{".fxres", SHT_PROGBITS, c}, {".fxres", SHT_PROGBITS, c}});
            },
            "more than one .fxres"},
        HostileFile{"container count lies",
                    [] {
                      Bytes c = testing::effectContainer();
                      // The resource count is the 32-bit value at byte 4 of the container. The
                      // data behind it is unchanged, so the claim has to be checked against the
                      // bytes present.
                      testing::poke<std::uint32_t>(c, 4, 1000000);
                      return fileWithFxres(c);
                    },
                    "claims 1000000 resources"},
        HostileFile{"no property list",
                    [] {
                      // The container is well formed and its count is true, but its single
                      // resource is of another type.
                      return fileWithFxres(testing::container({{"ICON", 1, 0, Bytes{1}}}));
                    },
                    "no property list resource"},
        HostileFile{"kind not an effect",
                    [] {
                      auto props = testing::effectProps();
                      // Entry 0 of effectProps is the kind and entry 3 the entry point. The three
                      // cases from here on pick properties by position, so they depend on that
                      // order.
                      props[0].value = Bytes{'G', 'N', 'R', 'L'};
                      return fileWithFxres(
                          testing::container({{"EFPL", 16000, 0, testing::propertyList(props)}}));
                    },
                    "kind is not an effect"},
        HostileFile{"no kind",
                    [] {
                      auto props = testing::effectProps();
                      props.erase(props.begin());
                      return fileWithFxres(
                          testing::container({{"EFPL", 16000, 0, testing::propertyList(props)}}));
                    },
                    "declares no kind"},
        HostileFile{"no entry point",
                    [] {
                      auto props = testing::effectProps();
                      props.erase(props.begin() + 3);
                      return fileWithFxres(
                          testing::container({{"EFPL", 16000, 0, testing::propertyList(props)}}));
                    },
                    "names no entry point"}),
    [](const auto &test) { return caseName(test.param.what); });

// These faults go through the symbol reader, which needs .dynsym and the string table it links to
// instead of the property list.
TEST(ModuleFile, SymbolTableFaultsAreRefused) {
  struct Case {
    const char *what;
    std::function<Bytes()> bytes;
    const char *reason;
  };
  const Case cases[] = {
      {"no dynamic symbols",
       [] {
         // The empty .fxres does not matter here: the symbol reader complains about the missing
         // table, not about the container.
         return testing::buildElf({{".fxres", SHT_PROGBITS, {}}});
       },
       "has no dynamic symbol table"},
      {"bad entry size",
       [] {
         return edited([](Bytes &b, const ElfLayout &l) {
           // A 64-bit symbol takes 24 bytes, so entries of 16 would be read out of step.
           testing::poke<std::uint64_t>(b, field(l, 2, offsetof(Elf64_Shdr, sh_entsize)), 16);
         });
       },
       "bad entry size"},
      {"string table link out of range",
       [] {
         return edited([](Bytes &b, const ElfLayout &l) {
           testing::poke<std::uint32_t>(b, field(l, 2, offsetof(Elf64_Shdr, sh_link)), 99);
         });
       },
       "names no string table"},
      {"symbol name outside its table",
       [] {
         return edited([](Bytes &b, const ElfLayout &l) {
           // The first real symbol's st_name, inside .dynsym's data.
           std::uint64_t dynsym = 0;
           // The layout gives the place of the section header, so the place of the data is read
           // from the header itself. Adding one symbol's size skips the null symbol that opens
           // every ELF symbol table, and st_name is the first field, so no further offset is
           // needed. The value is copied because a byte buffer promises no alignment.
           std::memcpy(&dynsym, b.data() + field(l, 2, offsetof(Elf64_Shdr, sh_offset)), 8);
           testing::poke<std::uint32_t>(b, dynsym + sizeof(Elf64_Sym), 5000);
         });
       },
       "name outside its table"},
      {"symbols beyond the file",
       [] {
         return edited([](Bytes &b, const ElfLayout &l) {
           // A whole number of entries, 2,400,000 bytes in all, so the size agrees with the entry
           // size and it is the range check that must refuse it.
           testing::poke<std::uint64_t>(b, field(l, 2, offsetof(Elf64_Shdr, sh_size)),
                                        sizeof(Elf64_Sym) * 100000);
         });
       },
       "lies beyond the end of the file"},
  };
  for (const auto &c : cases) {
    std::vector<DynamicSymbol> symbols;
    const std::string error = readDefinedDynamicSymbolsFromBytes(c.bytes(), "sym.so", symbols);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.rfind("sym.so: ", 0), 0u) << c.what;
  }
}

// Every prefix of the real module, and the module with any one byte of its
// headers and section table replaced, is either read or refused; never a crash
// or a read out of bounds (the sanitizer build checks the latter).
TEST(ModuleFile, DamagedCopiesOfTheRealModuleNeverCrash) {
  const Bytes module = testing::readFileBytes(FRAYWICK_MODULE_PATH);
  // The header is copied out next, and its section table offset steers the loops below.
  ASSERT_GT(module.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr ehdr = {};
  std::memcpy(&ehdr, module.data(), sizeof(ehdr));
  // Cuts through the ELF header, spread over the file, and dense through the
  // section table at the end; each copy is exactly as long as the cut.
  std::vector<std::size_t> cuts;
  for (std::size_t length = 0; length < 256; ++length) cuts.push_back(length);
  // Gives at most about 300 cuts whatever the module's size: 30000 bytes make steps of 101 and 295
  // cuts. The added 1 keeps the step from being zero for a file shorter than 300 bytes.
  for (std::size_t length = 256; length < module.size(); length += module.size() / 300 + 1) {
    cuts.push_back(length);
  }
  // 7 shares no factor with the 64 bytes of a section header, so the cuts fall at a different
  // place in each successive header.
  for (std::size_t length = ehdr.e_shoff; length < module.size(); length += 7) {
    cuts.push_back(length);
  }
  int refused = 0;
  for (const std::size_t length : cuts) {
    PropertyList list;
    std::vector<DynamicSymbol> symbols;
    // A buffer of its own length makes a read past the cut a read past the data, which a sanitizer
    // can notice; a shorter view of the whole module would hide it.
    const Bytes cut(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(length));
    // Either outcome is allowed for a single cut, so refusals are just counted. The symbol
    // reader's answer is dropped because the call is made to see that it returns.
    if (!readModulePropertiesFromBytes(cut, "cut.so", list).empty()) ++refused;
    readDefinedDynamicSymbolsFromBytes(cut, "cut.so", symbols);
  }
  // Shows that the loop really exercised the reader; the empty cut at least has to be refused.
  EXPECT_GT(refused, 0);
  std::vector<std::uint64_t> offsets;
  for (std::uint64_t i = 0; i < sizeof(Elf64_Ehdr); ++i) offsets.push_back(i);
  for (std::uint64_t i = ehdr.e_shoff; i < module.size(); ++i) offsets.push_back(i);
  Bytes damaged = module;
  for (const std::uint64_t at : offsets) {
    // Kept so that the byte can be put back after its three values. Each copy then differs from
    // the real module in one place at most, without copying the whole module every time.
    const std::uint8_t original = damaged[at];
    // A value may equal the byte already there, as 0x7F does at offset 0, where the ELF magic
    // starts. The file is then undamaged and acceptance is the right result.
    for (const std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
      damaged[at] = value;
      PropertyList list;
      std::vector<DynamicSymbol> symbols;
      if (readModulePropertiesFromBytes(damaged, "damaged.so", list).empty()) {
        // What the reader accepts always meets its contract.
        EXPECT_EQ(list.kind, "EFCT") << at;
        // A caller looks up the entry point by this name, so an accepted file must never leave it
        // empty.
        EXPECT_FALSE(list.entryPoint.empty()) << at;
      }
      readDefinedDynamicSymbolsFromBytes(damaged, "damaged.so", symbols);
    }
    damaged[at] = original;
  }
}

}  // namespace
}  // namespace refhost
