// The child runner reports each way a check can end with the check's own
// outcome, and a crash or a hang with the signal or the timeout.
#include "validator/child_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "crash_reason.h"

namespace {

void passes(const fwvalidate::CheckContext &) {}
// The level in the text shows that the context reached the check, and that the reason came back
// with it.
void fails(const fwvalidate::CheckContext &context) {
  fwvalidate::fail("level " + std::to_string(context.level) + " refused");
}
void throwsOther(const fwvalidate::CheckContext &) {
  throw std::runtime_error("bad input");
}
// Raising the signal ends the process in the same way on every run, without relying on a bad
// memory access.
void segfaults(const fwvalidate::CheckContext &) {
  std::raise(SIGSEGV);
}
void aborts(const fwvalidate::CheckContext &) {
  std::abort();
}
// Leaves at once, with no exception and no reason given, so the runner has only the exit code to
// report.
void exits(const fwvalidate::CheckContext &) {
  _exit(3);
}
// pause returns after a handled signal, so the loop keeps the check hanging until the runner's
// timeout ends it.
void hangs(const fwvalidate::CheckContext &) {
  for (;;) pause();
}
void writesLots(const fwvalidate::CheckContext &) {
  // More than a pipe holds, so the parent must read while the child runs.
  fwvalidate::fail(std::string(200000, 'x'));
}

// One way for a check to end and what the runner should say about it. A nonzero crashSignal
// selects the crash comparison and reasonPart is then not used.
struct Case {
  const char *name;
  fwvalidate::CheckFn run;
  bool passed;
  const char *reasonPart;  // "" with a crash signal instead
  int crashSignal = 0;
};

// gtest prints the case by its name, not its bytes.
void PrintTo(const Case &c, std::ostream *out) {
  *out << c.name;
}

class ChildRun : public ::testing::TestWithParam<Case> {};

TEST_P(ChildRun, ReportsHowTheCheckEnded) {
  const Case c = GetParam();
  fwvalidate::CheckContext context;
  context.level = 4;
  const fwvalidate::Check check{c.name, c.run, 1};
  // The limit of one second is what the hangs case expects to read back as "timed out after 1 s",
  // so the two must change together.
  const fwvalidate::CheckOutcome outcome = fwvalidate::runCheckInChild(check, context, 1.0);
  EXPECT_EQ(outcome.passed, c.passed) << outcome.reason;
  if (c.crashSignal != 0) {
    EXPECT_TRUE(reportsCrash(outcome.reason, c.crashSignal)) << outcome.reason;
  } else {
    EXPECT_NE(outcome.reason.find(c.reasonPart), std::string::npos) << outcome.reason;
  }
  // A generous bound that still shows the hanging check was cut off, even on a slow machine.
  EXPECT_LT(outcome.seconds, 10.0);
}

// The signal numbers 11 and 6 are SIGSEGV and SIGABRT on Linux. The case names become part of the
// test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Endings, ChildRun,
    ::testing::Values(Case{"passes", &passes, true, ""},
                      Case{"fails", &fails, false, "level 4 refused"},
                      Case{"throwsOther", &throwsOther, false, "exception: bad input"},
                      Case{"segfaults", &segfaults, false, "", 11},
                      Case{"aborts", &aborts, false, "", 6},
                      Case{"exits", &exits, false, "exited with code 3"},
                      Case{"hangs", &hangs, false, "timed out after 1 s"}),
    [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

// Comparing the full length catches a reason cut at the pipe's capacity. A parent that waited for
// the exit before reading would block the child's write until the timeout.
TEST(ChildRun, LongReasonArrivesWhole) {
  const fwvalidate::Check check{"writesLots", &writesLots, 1};
  const auto outcome = fwvalidate::runCheckInChild(check, {}, 5.0);
  EXPECT_EQ(outcome.reason.size(), 200000u);
}

// Only checks that return or throw can be used here, because a crash, an exit or a hang would take
// the test program with it.
TEST(InProcessRun, ReportsPassFailAndExceptions) {
  fwvalidate::CheckContext context;
  context.level = 2;
  EXPECT_TRUE(fwvalidate::runCheckInProcess({"p", &passes, 1}, context).passed);
  const auto failed = fwvalidate::runCheckInProcess({"f", &fails, 1}, context);
  EXPECT_FALSE(failed.passed);
  EXPECT_EQ(failed.reason, "level 2 refused");
  const auto thrown = fwvalidate::runCheckInProcess({"t", &throwsOther, 1}, context);
  EXPECT_FALSE(thrown.passed);
  EXPECT_NE(thrown.reason.find("bad input"), std::string::npos);
}

}  // namespace
