// Translated parameter names reaching the real module through the reference
// host's catalog: a translation longer than the 32-byte name field holds is
// cut at a character boundary, and the rest of the set is unaffected.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "refhost/module.h"
#include "refhost/param_model.h"
#include "refhost/session.h"

namespace paramstest {
namespace {

const refhost::Module &loadedModule() {
  static const std::unique_ptr<refhost::Module> module = [] {
    std::string error;
    auto loaded = refhost::Module::load(FRAYWICK_MODULE_PATH, error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *module;
}

std::string writeCatalog(const std::string &name, const std::string &content) {
  const auto path = std::filesystem::path(FRAYWICK_TEST_BINARY_DIR) / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return path.string();
}

TEST(TranslatedNames, LongTranslationsAreCutWithoutSplittingACharacter) {
  // 29 bytes of text, then a three-byte character straddling byte 31.
  const std::string border =
      "Randbreite der aufgerauten Ka\xE2\x82\xAC"
      "nte";
  // Two-byte characters throughout: 20 of them, 40 bytes.
  std::string scale;
  for (int i = 0; i < 20; ++i) scale += "\xC3\xA9";
  const std::string catalog = "$$$/Kelo/Fraywick/LStr/0004=" + border + "\n" +
                              "$$$/Kelo/Fraywick/LStr/0007=" + scale + "\n" +
                              "$$$/Kelo/Fraywick/LStr/0005=Sch\xC3\xA4rfe\n";
  refhost::SessionOptions options;
  options.catalogPath = writeCatalog("long_names.catalog", catalog);
  refhost::Session session(loadedModule(), options);
  const refhost::Result started = session.startup();
  ASSERT_TRUE(started.ok()) << started.message;
  const refhost::Result defined = session.defineParams();
  ASSERT_TRUE(defined.ok()) << defined.message;
  const refhost::ParamModel &params = session.params();
  ASSERT_EQ(params.count(), 16);

  EXPECT_EQ(std::string(params.def(3).name), "Randbreite der aufgerauten Ka");
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "\xC3\xA9";
  EXPECT_EQ(std::string(params.def(6).name), fifteen);
  EXPECT_EQ(std::string(params.def(4).name), "Sch\xC3\xA4rfe");
  // The fields behind the name are the registration's own.
  EXPECT_EQ(params.def(3).paramFlags, 0u);
  EXPECT_EQ(params.def(3).u.slider.validMax, 500 * 65536);
  EXPECT_EQ(params.def(6).u.slider.validMin, 10 * 65536);
  EXPECT_EQ(std::string(params.def(7).name), "Stretch Width or Height");
  EXPECT_EQ(session.shutdown().code, 0);
}

}  // namespace
}  // namespace paramstest
