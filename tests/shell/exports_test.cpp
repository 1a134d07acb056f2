// What the loader sees of the built module: one export, no load-time code.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace shelltest {
namespace {

std::vector<std::string> commandLines(const std::string &command, int &status) {
  std::vector<std::string> lines;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return lines;
  }
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  status = pclose(pipe);
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool endsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ModuleExports, OnlyEffectMainIsDefined) {
  int status = 0;
  const auto lines =
      commandLines(std::string("nm -D --defined-only '") + FRAYWICK_MODULE_PATH + "'", status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.front());
  EXPECT_TRUE(endsWith(lines.front(), " T EffectMain")) << lines.front();
}

// Static initialisers of the module's own sources show as _GLOBAL__sub_I_*
// local symbols; the full symbol table must be there for the check to mean
// anything, so EffectMain has to be found in it first.
TEST(ModuleExports, NoStaticInitialisers) {
  int status = 0;
  const auto lines = commandLines(std::string("nm '") + FRAYWICK_MODULE_PATH + "'", status);
  ASSERT_EQ(status, 0);
  bool sawEffectMain = false;
  for (const std::string &line : lines) {
    if (endsWith(line, " EffectMain")) sawEffectMain = true;
    EXPECT_EQ(line.find("_GLOBAL__sub_I"), std::string::npos) << line;
  }
  ASSERT_TRUE(sawEffectMain) << "symbol table stripped: the check would prove nothing";
}

}  // namespace
}  // namespace shelltest
