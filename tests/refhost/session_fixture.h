// The real module, loaded once for the session tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "refhost/module.h"

namespace refhost::testing {

inline const Module &realModule() {
  static const std::unique_ptr<Module> module = [] {
    std::string error;
    auto loaded = Module::load(FRAYWICK_MODULE_PATH, error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded;
  }();
  return *module;
}

// Writes `content` to a file in the test's binary folder; returns its path.
inline std::string writeTestFile(const std::string &name, const std::string &content) {
  const auto path = std::filesystem::path(FRAYWICK_TEST_BINARY_DIR) / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  return path.string();
}

}  // namespace refhost::testing
