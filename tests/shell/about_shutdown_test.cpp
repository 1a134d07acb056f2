// Commands 0 and 3 after a Startup, and without global data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "host/commands.h"

namespace shelltest {
namespace {

using Log = std::vector<std::string>;

// Must match the module's entry 0 after its '=' character for character, since the fake logs the
// format unexpanded. The two %ld take the version numbers 1 and 0.
const char *const kAboutFormat =
    "Fraywick, v%ld.%ld#{cr}#{cr}Copyright 2026 the Fraywick developers.#{cr}#{cr}"
    "Roughens the alpha edges of a layer.";

// A host that has run a successful Startup, with the log cleared.
struct StartedHost : testing::Test {
  FakeHost host;
  // A failed ASSERT here keeps the test body from running. The log is emptied so that a test sees
  // only its own command's calls, and flags gets a nonzero value so that a handler resetting it is
  // noticed.
  void SetUp() override {
    ASSERT_EQ(runCommand(host, fx::Command::Startup), fx::kErrNone);
    ASSERT_NE(host.request.globalData, nullptr);
    host.log.clear();
    host.reply.flags = 0x40;
  }
};

using About = StartedHost;

TEST_F(About, FormatsStringZeroWithVersionOneZero) {
  // Copied before the command and changed only in its text, so the byte comparison at the end also
  // catches a change to another field or past the terminator.
  fx::HostReply expected = host.reply;
  std::strcpy(expected.message,
              "Fraywick, v1.0#{cr}#{cr}Copyright 2026 the Fraywick developers.#{cr}#{cr}"
              "Roughens the alpha edges of a layer.");

  EXPECT_EQ(runCommand(host, fx::Command::About), fx::kErrNone);

  EXPECT_EQ(host.log, (Log{"getString(table, 0, 0, 0)",
                           std::string("formatText(message, \"") + kAboutFormat + "\", 1, 0)"}));
  EXPECT_STREQ(host.reply.message, expected.message);
  EXPECT_EQ(host.reply.flags, 0x40u);
  EXPECT_EQ(firstDifference(bytesOf(host.reply), bytesOf(expected)), -1);
}

TEST_F(About, UsesTheTextTheHostResolved) {
  // Differs from the module's own text, so only a handler that formats what getString returned can
  // pass.
  host.stringOverride = "Fraywick-Version %ld/%ld";
  EXPECT_EQ(runCommand(host, fx::Command::About), fx::kErrNone);
  EXPECT_STREQ(host.reply.message, "Fraywick-Version 1/0");
}

TEST_F(About, NoTextFromTheHostWritesNothing) {
  // With no format to expand, the log must end after getString: formatText may not be called with
  // null.
  host.getStringReturnsNull = true;
  const fx::HostReply before = host.reply;
  EXPECT_EQ(runCommand(host, fx::Command::About), fx::kErrNone);
  EXPECT_EQ(host.log, (Log{"getString(table, 0, 0, 0)"}));
  EXPECT_EQ(firstDifference(bytesOf(host.reply), bytesOf(before)), -1);
}

using Shutdown = StartedHost;

TEST_F(Shutdown, ReleasesTableAndHandleAndClearsBothRecords) {
  // Both are read before the command, which clears globalData and with it the way to the block.
  const fx::Handle handle = host.request.globalData;
  void *const block = *handle;

  EXPECT_EQ(runCommand(host, fx::Command::Shutdown), fx::kErrNone);

  // The table goes first because its pointer lives in the block that the handle owns.
  EXPECT_EQ(host.log, (Log{"disposeStringTable(table)", "disposeHandle(handle1)"}));
  EXPECT_EQ(host.request.globalData, nullptr);
  EXPECT_EQ(host.reply.globalData, nullptr);
  EXPECT_EQ(*static_cast<void **>(block), nullptr);  // the fake keeps the block readable
  EXPECT_EQ(host.liveHandles, 0);
  EXPECT_EQ(host.reply.flags, 0x40u);
}

TEST_F(Shutdown, HandleOnlyInTheRequestStillReleasesEverything) {
  // Leaves the request as the one record to find the handle in.
  host.reply.globalData = nullptr;
  EXPECT_EQ(runCommand(host, fx::Command::Shutdown), fx::kErrNone);
  EXPECT_EQ(host.log, (Log{"disposeStringTable(table)", "disposeHandle(handle1)"}));
  EXPECT_EQ(host.request.globalData, nullptr);
  EXPECT_EQ(host.liveHandles, 0);
}

TEST_F(Shutdown, SecondShutdownDoesNothing) {
  ASSERT_EQ(runCommand(host, fx::Command::Shutdown), fx::kErrNone);
  // The first Shutdown left globalData null, so a call logged from here on would be a second
  // release.
  host.log.clear();
  EXPECT_EQ(runCommand(host, fx::Command::Shutdown), fx::kErrNone);
  EXPECT_TRUE(host.log.empty());
}

// Before Startup, after a failed Startup or after Shutdown there is no table
// to ask or release: nothing may be read through the handle or touched.
struct MissingGlobals {
  const char *name;
  fx::CommandId command;
  // True gives a non-null handle whose block pointer is null; false gives a null handle.
  bool handleWithoutBlock;
};

class WithoutGlobalData : public testing::TestWithParam<MissingGlobals> {};

TEST_P(WithoutGlobalData, TouchesNothingAndAnswersZero) {
  const MissingGlobals &c = GetParam();
  FakeHost host;
  void *nullBlock = nullptr;
  host.request.globalData = c.handleWithoutBlock ? &nullBlock : nullptr;
  host.reply.globalData = host.request.globalData;
  // Filled to the last byte without a terminator, so even a lone zero byte written by the handler
  // shows in the comparison.
  std::memset(host.reply.message, 'x', sizeof host.reply.message);
  const auto requestBefore = bytesOf(host.request);
  const auto replyBefore = bytesOf(host.reply);

  EXPECT_EQ(runCommand(host, c.command), fx::kErrNone);

  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(firstDifference(bytesOf(host.request), requestBefore), -1);
  EXPECT_EQ(firstDifference(bytesOf(host.reply), replyBefore), -1);
}

// The name becomes part of the test's name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    AboutAndShutdown, WithoutGlobalData,
    testing::Values(MissingGlobals{"AboutNullHandle", fx::Command::About, false},
                    MissingGlobals{"AboutNullBlock", fx::Command::About, true},
                    MissingGlobals{"ShutdownNullHandle", fx::Command::Shutdown, false},
                    MissingGlobals{"ShutdownNullBlock", fx::Command::Shutdown, true}),
    [](const testing::TestParamInfo<MissingGlobals> &param) { return param.param.name; });

}  // namespace
}  // namespace shelltest
