// The validator over modules with one known fault each: exactly the check
// for that fault fails. A clean minimal module and the real module pass.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "crash_reason.h"
#include "validator/validate.h"

namespace {

struct Case {
  const char *file;        // in the test modules directory
  const char *failing;     // the one check expected to fail, "" for none
  const char *reasonPart;  // a piece of its reason; "" with a crash signal
  int crashSignal = 0;
  const char *mayFail = "";        // a check that may fail as well, or not
  const char *mayFailReason = "";  // a piece of its reason when it does
};

#ifdef FRAYWICK_TEST_TSAN
// The race detector ends the child that renders on several threads.
constexpr Case kRacyScratch{"racy_scratch.so", "render.threads", "exited with code 66"};
#else
// Without a race detector the race may go unseen: an optimised build keeps
// the scratch value in a register, an unoptimised one reads it back and may
// get another pixel's. Only the thread check may see it.
constexpr Case kRacyScratch{
    "racy_scratch.so", "", "", 0, "render.threads", "threads render other pixels"};
#endif

// gtest prints the case by its name, not its bytes.
void PrintTo(const Case &c, std::ostream *out) {
  *out << c.file;
}

class BrokenModule : public ::testing::TestWithParam<Case> {};

std::set<std::string> failedChecks(const std::string &path, int level,
                                   std::string *firstReason = nullptr) {
  fwvalidate::ValidateOptions options;
  options.modulePath = path;
  options.level = level;
  options.seed = 20261223;
  options.timeoutSeconds = 60;
  std::set<std::string> failed;
  for (const auto &report : fwvalidate::runValidation(options, nullptr)) {
    if (report.passed) continue;
    failed.insert(report.name);
    if (firstReason != nullptr && firstReason->empty()) *firstReason = report.reason;
  }
  return failed;
}

TEST_P(BrokenModule, OnlyTheMatchingCheckFails) {
  const Case c = GetParam();
  std::string reason;
  const auto failed =
      failedChecks(std::string(FRAYWICK_TEST_MODULES_DIR) + "/" + c.file, 1, &reason);
  std::set<std::string> expected =
      *c.failing == 0 ? std::set<std::string>{} : std::set<std::string>{c.failing};
  if (*c.mayFail != 0 && failed.count(c.mayFail) != 0) {
    expected.insert(c.mayFail);
    EXPECT_NE(reason.find(c.mayFailReason), std::string::npos) << reason;
  }
  EXPECT_EQ(failed, expected) << "first reason: " << reason;
  if (c.crashSignal != 0) {
    EXPECT_TRUE(reportsCrash(reason, c.crashSignal)) << reason;
  } else {
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, BrokenModule,
    ::testing::Values(Case{"minimal_ok.so", "", ""},
                      Case{"leak_handle.so", "lifecycle.balanced", "not disposed"},
                      Case{"second_export.so", "file.single-export", "TestModuleHelper"},
                      Case{"ignored_writes.so", "lifecycle.ignored-commands", "changed the reply"},
                      Case{"null_crash.so", "lifecycle.null-records", "", 11},
                      Case{"thread_dependent.so", "render.threads", "threads render other pixels"},
                      Case{"loud_at_load.so", "file.no-code-at-load", "test module loaded"},
                      Case{"swallow_copy.so", "faults.copyRaster", "instead of the host's code"},
                      Case{"bad_default.so", "params.consistent", "outside the valid range"},
                      kRacyScratch),
    [](const ::testing::TestParamInfo<Case> &param) {
      std::string name = param.param.file;
      name = name.substr(0, name.find('.'));
      for (char &ch : name) {
        if (ch == '_') ch = 'X';
      }
      return name;
    });

// Fails until every part of the module is in place; it is the module's
// acceptance test, kept on purpose.
TEST(RealModule, PassesEveryCheckAtLevelTwo) {
  std::string reason;
  const auto failed = failedChecks(FRAYWICK_MODULE_PATH, 2, &reason);
  EXPECT_TRUE(failed.empty()) << failed.size() << " failed, first: " << *failed.begin() << ": "
                              << reason;
}

}  // namespace
