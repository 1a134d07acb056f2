// The registration property list: its bytes, its agreement with Startup, and
// its place in the built module file.
#include "shell/registration.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../refhost/fxres_builder.h"
#include "fake_host.h"
#include "host/commands.h"

namespace shelltest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The count is explicit so that one helper serves two needs: four-letter tags and eight-letter
// keys go in without their NUL, while passing the literal's length plus one, as for the 11 bytes
// of "EffectMain", copies the terminator too.
void put(Bytes &out, const char *chars, std::size_t count) {
  out.insert(out.end(), chars, chars + count);
}
// Lowest byte goes first whatever the machine running the test, so 0x80E00 becomes 00 0E 08 00.
void put32(Bytes &out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}
void zeros(Bytes &out, std::size_t count) {
  out.insert(out.end(), count, 0);
}

// Written out by hand: every length, count and padding below is counted
// here, independently of the module's generator.
Bytes expectedSection() {
  Bytes b;
  // The 360 counts everything after the 16-byte resource header: 8 bytes for the version and
  // property count, 12 property headers of 16 bytes each, and 160 bytes of padded values. With the
  // 8-byte container header in front, the section comes to 8 + 16 + 360 = 384.
  put(b, "FXRS", 4), put32(b, 1);
  put(b, "EFPL", 4), put32(b, 16000), put32(b, 0), put32(b, 360);
  put32(b, 0), put32(b, 12);
  put(b, "KELOkind", 8), put32(b, 0), put32(b, 4), put(b, "EFCT", 4);
  put(b, "KELOname", 8), put32(b, 0), put32(b, 48);
  put(b, "$$$/Lumatrope/KeloEffect/Name/Fraywick=Fraywick", 48);  // 47 + NUL, no padding
  // The length field holds the unpadded 50, and the two zeros that bring the value to 52 are not
  // counted in it. A reader has to round up by itself to reach the next key.
  put(b, "KELOcatg", 8), put32(b, 0), put32(b, 50);
  put(b, "$$$/Lumatrope/KeloEffect/Category/Stylize=Stylize", 50), zeros(b, 2);
  put(b, "KELOex64", 8), put32(b, 0), put32(b, 11), put(b, "EffectMain", 11), zeros(b, 1);
  put(b, "KELOivrs", 8), put32(b, 0), put32(b, 4), put32(b, 2);
  put(b, "KELOsvrs", 8), put32(b, 0), put32(b, 4), put32(b, 13);
  put(b, "KELOevrs", 8), put32(b, 0), put32(b, 4), put32(b, 0x80E00);
  // The first pair of zeros is the two-byte value, the second pair its padding.
  put(b, "KELOiflg", 8), put32(b, 0), put32(b, 2), zeros(b, 2), zeros(b, 2);
  put(b, "KELOgflg", 8), put32(b, 0), put32(b, 4), put32(b, 0);
  put(b, "KELOgfl2", 8), put32(b, 0), put32(b, 4), put32(b, 0x40);
  put(b, "KELOmtch", 8), put32(b, 0), put32(b, 14), put(b, "VRDN Fraywick", 14), zeros(b, 2);
  put(b, "KELOrflg", 8), put32(b, 0), put32(b, 4), put32(b, 0);
  return b;
}

Bytes moduleSection() {
  const auto span = fraywick::registrationBytes();
  return Bytes(span.begin(), span.end());
}

TEST(Registration, BytesMatchTheHandWrittenList) {
  const Bytes expected = expectedSection();
  ASSERT_EQ(expected.size(), 384u);  // guards the hand count itself
  const Bytes actual = moduleSection();
  EXPECT_EQ(actual.size(), expected.size());
  EXPECT_EQ(firstDifference(actual, expected), -1);
}

// Finds a property's value by its key, walking the list as a host would.
bool findUint32(const Bytes &section, const char key[4], std::uint32_t &value) {
  // Copying with memcpy avoids reading a 32-bit integer through a pointer that may not be aligned
  // for it.
  auto read32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, section.data() + at, 4);
    return v;
  };
  std::size_t at = 8 + 16;  // container header, resource header
  // The word at offset 24 is skipped and the one at 28 is the property count, 12 here, which
  // leaves the first property at offset 32.
  const std::uint32_t count = read32(at + 4);
  at += 8;
  for (std::uint32_t i = 0; i < count && at + 16 <= section.size(); ++i) {
    const std::uint32_t length = read32(at + 12);
    // The name being compared is the second half of the eight-letter key, hence at + 4. A property
    // of another length is passed over, and value keeps what the caller put in it.
    if (std::memcmp(section.data() + at + 4, key, 4) == 0 && length == 4) {
      value = read32(at + 16);
      return true;
    }
    // The step rounds the value up to four bytes: a length of 50 gives 53 / 4 * 4 = 52, so the
    // next property starts 68 bytes on.
    at += 16 + (length + 3) / 4 * 4;
  }
  return false;
}

TEST(Registration, EffectVersionEqualsWhatStartupReports) {
  std::uint32_t listed = 0;
  ASSERT_TRUE(findUint32(moduleSection(), "evrs", listed));
  FakeHost host;
  ASSERT_EQ(runCommand(host, fx::Command::Startup), fx::kErrNone);
  EXPECT_EQ(host.reply.version, listed);
  // The literal catches the case where the list and Startup change together and so still agree.
  EXPECT_EQ(listed, 0x80E00u);
}

// The section as it sits in the built module file.
struct FileSection {
  bool found = false;
  std::uint64_t flags = 0;
  Bytes bytes;
};

FileSection readSection(const std::string &path, const char *name) {
  const Bytes file = refhost::testing::readFileBytes(path);
  FileSection result;
  const std::optional<Elf64_Shdr> section = refhost::testing::findSection(file, name);
  // A missing section comes back as found == false, which the test reports separately from wrong
  // bytes.
  if (!section) return result;
  result.found = true;
  result.flags = section->sh_flags;
  result.bytes.assign(
      file.begin() + static_cast<std::ptrdiff_t>(section->sh_offset),
      file.begin() + static_cast<std::ptrdiff_t>(section->sh_offset + section->sh_size));
  return result;
}

TEST(Registration, ModuleFileCarriesTheListInReadOnlyData) {
  const FileSection section = readSection(FRAYWICK_MODULE_PATH, ".fxres");
  ASSERT_TRUE(section.found);
  // SHF_ALLOC means the section is mapped when the module is loaded; the next two checks require
  // that mapping to be neither writable nor executable.
  EXPECT_NE(section.flags & SHF_ALLOC, 0u);
  EXPECT_EQ(section.flags & SHF_WRITE, 0u);
  EXPECT_EQ(section.flags & SHF_EXECINSTR, 0u);
  EXPECT_EQ(firstDifference(section.bytes, expectedSection()), -1);
}

}  // namespace
}  // namespace shelltest
