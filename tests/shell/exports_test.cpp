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

// The module allocates its per-render context with the nothrow new and frees
// it with the scalar delete (sized with g++, plain with clang++); nothing
// else of the allocator may be imported, or an allocation could throw across
// EffectMain or bypass the one-block rule.
TEST(ModuleExports, ImportsOnlyTheNothrowNewAndTheScalarDelete) {
  int status = 0;
  const auto lines =
      commandLines(std::string("nm -D --undefined-only '") + FRAYWICK_MODULE_PATH + "'", status);
  ASSERT_EQ(status, 0);
  const char *const allocators[] = {"malloc",        "calloc",         "realloc", "free",
                                    "aligned_alloc", "posix_memalign", "_Znwm",   "_Znam",
                                    "_ZdlPv",        "_ZdaPv"};
  bool sawNothrowNew = false;
  for (const std::string &line : lines) {
    const std::string name = line.substr(line.find_last_of(' ') + 1);
    const std::string bare = name.substr(0, name.find('@'));
    if (bare == "_ZnwmRKSt9nothrow_t") sawNothrowNew = true;
    if (bare == "_ZnwmRKSt9nothrow_t" || bare == "_ZdlPvm" || bare == "_ZdlPv") continue;
    for (const char *a : allocators) {
      EXPECT_NE(bare.rfind(a, 0), 0u) << "imports " << name;
    }
  }
  EXPECT_TRUE(sawNothrowNew) << "the context's allocation is not where it is expected";
}

}  // namespace
}  // namespace shelltest
