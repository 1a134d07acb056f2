// Builds module files byte by byte for the reader's tests: property lists,
// resource containers and minimal ELF64 shared libraries holding them.
#pragma once

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace refhost::testing {

using Bytes = std::vector<std::uint8_t>;

inline void putU32(Bytes &out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void putCode(Bytes &out, const char *code) {
  out.insert(out.end(), code, code + 4);
}

inline void pad4(Bytes &out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

struct Prop {
  std::string key;
  Bytes value;
  std::string vendor = "KELO";
};

inline Prop textProp(const std::string &key, const std::string &text) {
  Bytes v(text.begin(), text.end());
  v.push_back(0);
  return {key, v};
}

inline Prop u32Prop(const std::string &key, std::uint32_t value) {
  Bytes v;
  putU32(v, value);
  return {key, v};
}

inline Prop u16Prop(const std::string &key, std::uint16_t value) {
  return {key, Bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}};
}

// The twelve properties a well-formed effect lists.
inline std::vector<Prop> effectProps() {
  return {
      {"kind", Bytes{'E', 'F', 'C', 'T'}},
      textProp("name", "$$$/T/Name=Tester"),
      textProp("catg", "$$$/T/Category=Stylize"),
      textProp("ex64", "EffectMain"),
      u32Prop("ivrs", 2),
      u32Prop("svrs", 13),
      u32Prop("evrs", 0x10203),
      u16Prop("iflg", 0x0102),
      u32Prop("gflg", 5),
      u32Prop("gfl2", 0x40),
      textProp("mtch", "TEST Tester"),
      u32Prop("rflg", 9),
  };
}

inline Bytes propertyList(const std::vector<Prop> &props, std::uint32_t version = 0) {
  Bytes out;
  putU32(out, version);
  putU32(out, static_cast<std::uint32_t>(props.size()));
  for (const auto &p : props) {
    putCode(out, p.vendor.c_str());
    putCode(out, p.key.c_str());
    putU32(out, 0);
    putU32(out, static_cast<std::uint32_t>(p.value.size()));
    out.insert(out.end(), p.value.begin(), p.value.end());
    pad4(out);
  }
  return out;
}

struct Resource {
  std::string type;
  std::int32_t id = 0;
  std::int32_t language = 0;
  Bytes data;
};

inline Bytes container(const std::vector<Resource> &resources) {
  Bytes out = {'F', 'X', 'R', 'S'};
  putU32(out, static_cast<std::uint32_t>(resources.size()));
  for (const auto &r : resources) {
    putCode(out, r.type.c_str());
    putU32(out, static_cast<std::uint32_t>(r.id));
    putU32(out, static_cast<std::uint32_t>(r.language));
    putU32(out, static_cast<std::uint32_t>(r.data.size()));
    out.insert(out.end(), r.data.begin(), r.data.end());
    pad4(out);
  }
  return out;
}

inline Bytes effectContainer() {
  return container({{"EFPL", 16000, 0, propertyList(effectProps())}});
}

struct SectionSpec {
  std::string name;
  std::uint32_t type = SHT_PROGBITS;
  Bytes data;
  std::uint32_t link = 0;
  std::uint64_t entsize = 0;
};

// Where the builder put things, so tests can corrupt them precisely.
struct ElfLayout {
  std::uint64_t sectionTable = 0;            // offset of the section header table
  std::vector<std::uint64_t> sectionHeader;  // offset of each section's header
};

// A minimal ELF64 x86-64 shared library: header, section data, the section
// name table, then the section header table. Section 0 is the null section;
// `sections` follow from index 1, the name table last.
inline Bytes buildElf(const std::vector<SectionSpec> &sections, ElfLayout *layout = nullptr) {
  Bytes file(sizeof(Elf64_Ehdr), 0);
  std::vector<Elf64_Shdr> headers(1);  // the null section
  Bytes names(1, 0);
  const auto addName = [&names](const std::string &name) {
    const auto at = static_cast<std::uint32_t>(names.size());
    names.insert(names.end(), name.begin(), name.end());
    names.push_back(0);
    return at;
  };
  const auto place = [&file](const Bytes &data) {
    while (file.size() % 8 != 0) file.push_back(0);
    const std::uint64_t at = file.size();
    file.insert(file.end(), data.begin(), data.end());
    return at;
  };
  for (const auto &s : sections) {
    Elf64_Shdr h = {};
    h.sh_name = addName(s.name);
    h.sh_type = s.type;
    h.sh_flags = SHF_ALLOC;
    h.sh_offset = place(s.data);
    h.sh_size = s.data.size();
    h.sh_link = s.link;
    h.sh_entsize = s.entsize;
    headers.push_back(h);
  }
  Elf64_Shdr nameHeader = {};
  nameHeader.sh_name = addName(".shstrtab");
  nameHeader.sh_type = SHT_STRTAB;
  nameHeader.sh_offset = place(names);
  nameHeader.sh_size = names.size();
  headers.push_back(nameHeader);
  while (file.size() % 8 != 0) file.push_back(0);
  const std::uint64_t table = file.size();
  if (layout != nullptr) {
    layout->sectionTable = table;
    for (std::size_t i = 0; i < headers.size(); ++i) {
      layout->sectionHeader.push_back(table + i * sizeof(Elf64_Shdr));
    }
  }
  for (const auto &h : headers) {
    const auto *p = reinterpret_cast<const std::uint8_t *>(&h);
    file.insert(file.end(), p, p + sizeof(h));
  }
  Elf64_Ehdr e = {};
  std::memcpy(e.e_ident, ELFMAG, SELFMAG);
  e.e_ident[EI_CLASS] = ELFCLASS64;
  e.e_ident[EI_DATA] = ELFDATA2LSB;
  e.e_ident[EI_VERSION] = EV_CURRENT;
  e.e_type = ET_DYN;
  e.e_machine = EM_X86_64;
  e.e_version = EV_CURRENT;
  e.e_ehsize = sizeof(Elf64_Ehdr);
  e.e_shoff = table;
  e.e_shentsize = sizeof(Elf64_Shdr);
  e.e_shnum = static_cast<std::uint16_t>(headers.size());
  e.e_shstrndx = static_cast<std::uint16_t>(headers.size() - 1);
  std::memcpy(file.data(), &e, sizeof(e));
  return file;
}

// A dynamic symbol table over `dynstr` (section `strtabIndex`).
struct SymbolSpec {
  std::string name;
  std::uint16_t shndx = 1;  // non-zero = defined
  unsigned char info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
};

inline std::vector<SectionSpec> dynamicSections(const std::vector<SymbolSpec> &symbols,
                                                std::uint32_t strtabIndex) {
  Bytes strings(1, 0);
  Bytes table(sizeof(Elf64_Sym), 0);  // the null symbol
  for (const auto &s : symbols) {
    Elf64_Sym sym = {};
    sym.st_name = static_cast<std::uint32_t>(strings.size());
    strings.insert(strings.end(), s.name.begin(), s.name.end());
    strings.push_back(0);
    sym.st_info = s.info;
    sym.st_shndx = s.shndx;
    const auto *p = reinterpret_cast<const std::uint8_t *>(&sym);
    table.insert(table.end(), p, p + sizeof(sym));
  }
  return {{".dynsym", SHT_DYNSYM, table, strtabIndex, sizeof(Elf64_Sym)},
          {".dynstr", SHT_STRTAB, strings, 0, 0}};
}

inline Bytes readFileBytes(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  Bytes out;
  if (f == nullptr) return out;
  std::uint8_t chunk[65536];
  for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) {
    out.insert(out.end(), chunk, chunk + n);
  }
  std::fclose(f);
  return out;
}

template <typename T>
void poke(Bytes &file, std::uint64_t offset, T value) {
  std::memcpy(file.data() + offset, &value, sizeof(T));
}

template <typename T>
T peek(const Bytes &file, std::uint64_t offset) {
  T value{};
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return value;
}

// The header of section `name` of an ELF64 file, when the section headers
// and that section's bytes lie inside the file.
inline std::optional<Elf64_Shdr> findSection(const Bytes &file, const char *name) {
  if (file.size() < sizeof(Elf64_Ehdr)) return std::nullopt;
  const auto header = peek<Elf64_Ehdr>(file, 0);
  const auto sectionAt = [&](std::uint64_t index) {
    return peek<Elf64_Shdr>(file, header.e_shoff + index * sizeof(Elf64_Shdr));
  };
  if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum ||
      header.e_shoff + std::uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > file.size()) {
    return std::nullopt;
  }
  const Elf64_Shdr names = sectionAt(header.e_shstrndx);
  const std::size_t nameSize = std::strlen(name) + 1;
  for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr section = sectionAt(i);
    const std::uint64_t nameAt = names.sh_offset + section.sh_name;
    if (nameAt + nameSize > file.size() || std::memcmp(file.data() + nameAt, name, nameSize) != 0) {
      continue;
    }
    if (section.sh_offset + section.sh_size > file.size()) return std::nullopt;
    return section;
  }
  return std::nullopt;
}

// The file offset of the value of property `tag` (vendor and key, such as
// "KELOevrs") in the ".fxres" section of an ELF64 file, or 0 when there is
// none. Only the section counts: other copies of the same bytes (debug
// information, say) are not what a host reads.
inline std::uint64_t fxresValueOffset(const Bytes &file, const std::string &tag) {
  const std::optional<Elf64_Shdr> section = findSection(file, ".fxres");
  if (!section) return 0;
  const auto begin = file.begin() + static_cast<std::ptrdiff_t>(section->sh_offset);
  const auto end = begin + static_cast<std::ptrdiff_t>(section->sh_size);
  const auto at = std::search(begin, end, tag.begin(), tag.end());
  // The value follows the tag, the property id and the value's length.
  if (end - at < 16) return 0;
  return static_cast<std::uint64_t>(at - file.begin()) + 16;
}

}  // namespace refhost::testing
