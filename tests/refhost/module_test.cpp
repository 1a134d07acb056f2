// Loading a module: the property list first, then the library and the entry
// point it names.
#include "refhost/module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fxres_builder.h"

namespace refhost {
namespace {

using testing::Bytes;

std::string tempPath(const std::string &name) {
  return (std::filesystem::path(FRAYWICK_TEST_BINARY_DIR) / name).string();
}

void writeBytes(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

TEST(Module, LoadsTheRealModule) {
  std::string error = "stale";
  const auto module = Module::load(FRAYWICK_MODULE_PATH, error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_NE(module->entry(), nullptr);
  EXPECT_EQ(module->properties().entryPoint, "EffectMain");
  EXPECT_EQ(module->path(), FRAYWICK_MODULE_PATH);
}

TEST(Module, RefusalsNameTheFile) {
  struct Case {
    const char *what;
    std::string path;
    const char *reason;
  };
  // An ELF file with a good list but no program headers cannot be loaded.
  const std::string unloadable = tempPath("unloadable.so");
  writeBytes(unloadable, testing::buildElf({{".fxres", SHT_PROGBITS, testing::effectContainer()}}));
  // The real module with its entry point property renamed: it loads, but the
  // named function is not there.
  Bytes renamed = testing::readFileBytes(FRAYWICK_MODULE_PATH);
  const std::uint64_t at = testing::fxresValueOffset(renamed, "KELOex64");
  ASSERT_NE(at, 0u);
  ASSERT_LE(at + 10, renamed.size());
  const auto value = renamed.begin() + static_cast<std::ptrdiff_t>(at);
  ASSERT_EQ(std::string(value, value + 10), "EffectMain");
  *(value + 9) = 'X';
  const std::string noEntry = tempPath("no_entry.so");
  writeBytes(noEntry, renamed);

  const Case cases[] = {
      {"missing file", "/nonexistent/fx.so", "cannot open"},
      {"not loadable", unloadable, "cannot be loaded"},
      {"entry point missing", noEntry, "entry point 'EffectMaiX' does not resolve"},
  };
  for (const auto &c : cases) {
    std::string error;
    const auto module = Module::load(c.path, error);
    EXPECT_EQ(module, nullptr) << c.what;
    EXPECT_EQ(error.rfind(c.path + ": ", 0), 0u) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(Module, ReleasingOneLoadKeepsAnotherUsable) {
  std::string error;
  auto a = Module::load(FRAYWICK_MODULE_PATH, error);
  const auto b = Module::load(FRAYWICK_MODULE_PATH, error);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a.reset();
  // An ignored command touches no record, so null records are fine here.
  EXPECT_EQ(b->entry()(2, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace refhost
