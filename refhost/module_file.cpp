/*
 * Parses an ELF64 x86-64 shared library as plain bytes, without running any of it, and extracts
 * either the property list in its .fxres section or its defined dynamic symbols. Both path-taking
 * readers load the whole file with readFile and pass the bytes to their FromBytes counterparts,
 * which start with readSections to get a checked, named copy of the section table. Offsets found
 * in the file are compared with the buffer size before they are followed. An empty string means
 * success, and the caller's output is assigned only after the last check has passed.
 */
#include "refhost/module_file.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/fxres.h"
#include "refhost/byte_reader.h"

namespace refhost {
namespace {

// A module file is small; anything far larger is refused rather than read.
constexpr std::uint64_t kMaxFileSize = 512ull << 20;

struct Section {
  std::string name;
  Elf64_Shdr header = {};
};

// Copies the record out with memcpy because a file offset need not be aligned for T. There is no
// bounds check here: the caller must already know that offset + sizeof(T) lies inside the span.
template <typename T>
T readRecord(std::span<const std::uint8_t> file, std::uint64_t offset) {
  T record = {};
  std::memcpy(&record, file.data() + offset, sizeof(T));
  return record;
}

// A NUL-terminated name at `offset` inside the string section, if it ends there.
std::optional<std::string> nameAt(std::span<const std::uint8_t> strings, std::uint64_t offset) {
  // An offset equal to the size is refused too, so memchr below has at least one byte to search.
  // An empty table therefore holds no name, not even at offset 0.
  if (offset >= strings.size()) return std::nullopt;
  const auto *begin = strings.data() + offset;
  const auto *end =
      static_cast<const std::uint8_t *>(std::memchr(begin, 0, strings.size() - offset));
  // Without a NUL before the table's end the name would run on into unrelated bytes, so it counts
  // as missing.
  if (end == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char *>(begin), static_cast<std::size_t>(end - begin));
}

// The section's bytes, or nothing when it has none in the file or they lie
// beyond its end.
std::optional<std::span<const std::uint8_t>> sectionBytes(std::span<const std::uint8_t> file,
                                                          const Elf64_Shdr &header) {
  // A section such as .bss takes no space in the file, so its offset and size do not describe
  // bytes that could be read.
  if (header.sh_type == SHT_NOBITS) return std::nullopt;
  // This has to come before subspan, which does no checking of its own.
  if (!rangeFits(header.sh_offset, header.sh_size, file.size())) return std::nullopt;
  return file.subspan(header.sh_offset, header.sh_size);
}

// Checks the ELF header and reads the section table with names.
std::string readSections(std::span<const std::uint8_t> file, std::vector<Section> &out) {
  // The size is tested first so that memcmp never reads past a file shorter than the magic.
  if (file.size() < SELFMAG || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    return "not an ELF file";
  }
  // EI_CLASS and EI_DATA both lie below EI_NIDENT, so this one size test also covers the
  // data-encoding check that follows.
  if (file.size() < EI_NIDENT || file[EI_CLASS] != ELFCLASS64) return "not a 64-bit ELF file";
  if (file[EI_DATA] != ELFDATA2LSB) return "not a little-endian ELF file";
  if (file.size() < sizeof(Elf64_Ehdr)) return "truncated in its ELF header";
  const auto ehdr = readRecord<Elf64_Ehdr>(file, 0);
  if (ehdr.e_machine != EM_X86_64) {
    return "not built for x86-64 (machine " + std::to_string(ehdr.e_machine) + ")";
  }
  if (ehdr.e_type != ET_DYN) return "not a shared library";
  if (ehdr.e_shoff == 0) return "has no section headers";
  // The loop below steps by sizeof(Elf64_Shdr), so any other entry size would misplace every
  // header after the first.
  if (ehdr.e_shentsize != sizeof(Elf64_Shdr)) {
    return "has section headers of " + std::to_string(ehdr.e_shentsize) + " bytes, expected " +
           std::to_string(sizeof(Elf64_Shdr));
  }
  // Section 0 must fit before it is read, since it may carry the real count. Passing this also
  // keeps file.size() - e_shoff below from wrapping.
  if (!rangeFits(ehdr.e_shoff, sizeof(Elf64_Shdr), file.size())) {
    return "section headers lie beyond the end of the file";
  }
  const auto first = readRecord<Elf64_Shdr>(file, ehdr.e_shoff);
  // Counts and the name-table index too large for the header live in section 0.
  const std::uint64_t count = ehdr.e_shnum != 0 ? ehdr.e_shnum : first.sh_size;
  const std::uint64_t namesIndex = ehdr.e_shstrndx == SHN_XINDEX ? first.sh_link : ehdr.e_shstrndx;
  if (count == 0) return "has no section headers";
  // Dividing the bytes that remain avoids count * sizeof(Elf64_Shdr), which could wrap for a huge
  // count. With 640 bytes left and 64-byte headers, 10 pass and 11 are refused. It also bounds the
  // allocation of the headers vector.
  if (count > (file.size() - ehdr.e_shoff) / sizeof(Elf64_Shdr)) {
    return "section headers (" + std::to_string(count) + ") extend beyond the end of the file";
  }
  if (namesIndex >= count) return "section name table index is out of range";
  std::vector<Elf64_Shdr> headers(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    headers[i] = readRecord<Elf64_Shdr>(file, ehdr.e_shoff + i * sizeof(Elf64_Shdr));
  }
  const auto names = sectionBytes(file, headers[namesIndex]);
  if (!names) return "section name table lies beyond the end of the file";
  out.clear();
  out.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto name = nameAt(*names, headers[i].sh_name);
    // Failing here leaves `out` partly filled; both callers return at once and drop it.
    if (!name) return "section " + std::to_string(i) + " has a name outside the name table";
    out.push_back(Section{*name, headers[i]});
  }
  return "";
}

std::string readFile(const std::string &path, std::vector<std::uint8_t> &out) {
  // The file is opened before it is examined, so the type and size tested by fstat belong to the
  // very file that is read, even if the path is replaced meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct stat info = {};
  std::string error;
  if (::fstat(fd, &info) != 0) {
    error = std::string("cannot read: ") + std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    error = "not a regular file";
  } else if (static_cast<std::uint64_t>(info.st_size) > kMaxFileSize) {
    error = "file too large for a module";
  } else {
    out.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // read may deliver fewer bytes than asked for, so each round continues at `done` until the
    // buffer is full.
    while (done < out.size()) {
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      // A signal arrived before any data did; the same range is requested again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::string("cannot read: ") + std::strerror(errno);
        break;
      }
      if (n == 0) break;  // the file shrank while being read
      done += static_cast<std::size_t>(n);
    }
    // Cuts the buffer to what was really read, so a file that shrank is parsed at its true length
    // and not with trailing zeros.
    out.resize(done);
  }
  ::close(fd);
  return error;
}

}  // namespace

std::string readModulePropertiesFromBytes(std::span<const std::uint8_t> file,
                                          const std::string &fileName, PropertyList &out) {
  const auto fail = [&fileName](const std::string &reason) { return fileName + ": " + reason; };
  std::vector<Section> sections;
  if (auto error = readSections(file, sections); !error.empty()) return fail(error);
  const Section *found = nullptr;
  // The search goes on after a match because a second section of the same name makes the choice
  // ambiguous and is refused.
  for (const auto &s : sections) {
    if (s.name != fx::fxres::kSectionName) continue;
    if (found != nullptr) return fail("has more than one .fxres section");
    found = &s;
  }
  if (found == nullptr) return fail("has no .fxres section");
  // sectionBytes also gives nothing for such a section; testing it first lets the message name the
  // actual cause.
  if (found->header.sh_type == SHT_NOBITS) return fail(".fxres section holds no data");
  const auto bytes = sectionBytes(file, found->header);
  if (!bytes) return fail(".fxres section lies beyond the end of the file");
  PropertyList list;
  if (auto error = parseResourceContainer(*bytes, list); !error.empty()) return fail(error);
  // The length is given explicitly, so the kind must equal these four characters exactly, with
  // nothing after them.
  if (list.kind != std::string_view(fx::fxres::kKindEffect, 4)) {
    return fail(list.kind.empty() ? "property list declares no kind"
                                  : "property list kind is not an effect (EFCT)");
  }
  // Module::load passes this name to dlsym, so a list without one is of no use to it.
  if (list.entryPoint.empty()) return fail("property list names no entry point (ex64)");
  out = std::move(list);
  return "";
}

std::string readModuleProperties(const std::string &path, PropertyList &out) {
  std::vector<std::uint8_t> file;
  if (auto error = readFile(path, file); !error.empty()) return path + ": " + error;
  return readModulePropertiesFromBytes(file, path, out);
}

std::string readDefinedDynamicSymbolsFromBytes(std::span<const std::uint8_t> file,
                                               const std::string &fileName,
                                               std::vector<DynamicSymbol> &out) {
  const auto fail = [&fileName](const std::string &reason) { return fileName + ": " + reason; };
  std::vector<Section> sections;
  if (auto error = readSections(file, sections); !error.empty()) return fail(error);
  const Section *symbols = nullptr;
  for (const auto &s : sections) {
    // The table is recognized by its type, not by its section name.
    if (s.header.sh_type != SHT_DYNSYM) continue;
    if (symbols != nullptr) return fail("has more than one dynamic symbol table");
    symbols = &s;
  }
  if (symbols == nullptr) return fail("has no dynamic symbol table");
  // Both conditions make the count below exact: with 24-byte entries, 240 bytes hold 10 symbols
  // and 250 bytes are refused.
  if (symbols->header.sh_entsize != sizeof(Elf64_Sym) ||
      symbols->header.sh_size % sizeof(Elf64_Sym) != 0) {
    return fail("dynamic symbol table has a bad entry size");
  }
  const auto table = sectionBytes(file, symbols->header);
  if (!table) return fail("dynamic symbol table lies beyond the end of the file");
  // sh_link comes from the file, so it is range-checked before it indexes the section list.
  if (symbols->header.sh_link >= sections.size() ||
      sections[symbols->header.sh_link].header.sh_type != SHT_STRTAB) {
    return fail("dynamic symbol table names no string table");
  }
  const auto strings = sectionBytes(file, sections[symbols->header.sh_link].header);
  if (!strings) return fail("dynamic string table lies beyond the end of the file");
  std::vector<DynamicSymbol> list;
  const std::size_t count = table->size() / sizeof(Elf64_Sym);
  for (std::size_t i = 1; i < count; ++i) {  // entry 0 is the reserved null symbol
    const auto sym = readRecord<Elf64_Sym>(*table, i * sizeof(Elf64_Sym));
    // An undefined entry is an import that the file expects from another library, not something it
    // provides.
    if (sym.st_shndx == SHN_UNDEF) continue;
    const auto name = nameAt(*strings, sym.st_name);
    if (!name) return fail("dynamic symbol " + std::to_string(i) + " has a name outside its table");
    // st_info packs the binding into its high four bits and the type into the low four: 0x12 is
    // binding 1 (STB_GLOBAL) and type 2 (STT_FUNC).
    list.push_back(DynamicSymbol{*name, static_cast<std::uint8_t>(ELF64_ST_BIND(sym.st_info)),
                                 static_cast<std::uint8_t>(ELF64_ST_TYPE(sym.st_info))});
  }
  out = std::move(list);
  return "";
}

std::string readDefinedDynamicSymbols(const std::string &path, std::vector<DynamicSymbol> &out) {
  std::vector<std::uint8_t> file;
  if (auto error = readFile(path, file); !error.empty()) return path + ": " + error;
  return readDefinedDynamicSymbolsFromBytes(file, path, out);
}

}  // namespace refhost
