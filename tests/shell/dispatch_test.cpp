// Command routing: ignored numbers and missing records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "host/commands.h"
#include "host/flags.h"

extern "C" fx::Err EffectMain(std::uint32_t command, fx::HostRequest *request, fx::HostReply *reply,
                              fx::ParamDef **params, fx::Raster *output);

namespace shelltest {
namespace {

class IgnoredCommand : public testing::TestWithParam<fx::CommandId> {};

// With live global data a command routed by mistake to About or Shutdown
// would show in the log or in the records.
TEST_P(IgnoredCommand, AnswersZeroAndLeavesBothRecordsAlone) {
  FakeHost host;
  ASSERT_EQ(runCommand(host, fx::Command::Startup), fx::kErrNone);
  host.log.clear();
  std::memset(host.reply.message, 'x', sizeof host.reply.message);
  host.reply.flags = 0x3;
  host.reply.numParams = 7;
  const auto requestBefore = bytesOf(host.request);
  const auto replyBefore = bytesOf(host.reply);

  EXPECT_EQ(runCommand(host, GetParam()), fx::kErrNone);

  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(firstDifference(bytesOf(host.request), requestBefore), -1);
  EXPECT_EQ(firstDifference(bytesOf(host.reply), replyBefore), -1);
}

// 0x80000000 and 0xFFFFFFFF would be negative as signed numbers.
INSTANTIATE_TEST_SUITE_P(Numbers, IgnoredCommand,
                         testing::Values(2u, 5u, 6u, 7u, 8u, 9u, 10u, 12u, 15u, 16u, 0x7FFFFFFFu,
                                         0x80000000u, 0xFFFFFFFFu));

// A handled command missing the request, the reply or the host's utility
// table runs no handler: every command but the refresh pair answers 518.
enum class Missing { Request, Reply, Utils };

struct MissingRecord {
  fx::CommandId command;
  Missing missing;
  fx::Err expected;
};

class HandledCommandWithoutRecord : public testing::TestWithParam<MissingRecord> {};

TEST_P(HandledCommandWithoutRecord, RunsNoHandler) {
  const MissingRecord &c = GetParam();
  FakeHost host;
  ASSERT_EQ(runCommand(host, fx::Command::Startup), fx::kErrNone);
  host.log.clear();
  if (c.missing == Missing::Utils) host.request.utils = nullptr;
  fx::HostRequest *request = c.missing == Missing::Request ? nullptr : &host.request;
  fx::HostReply *reply = c.missing == Missing::Reply ? nullptr : &host.reply;
  const auto requestBefore = bytesOf(host.request);
  const auto replyBefore = bytesOf(host.reply);

  EXPECT_EQ(EffectMain(c.command, request, reply, nullptr, nullptr), c.expected);

  EXPECT_TRUE(host.log.empty());
  EXPECT_EQ(firstDifference(bytesOf(host.request), requestBefore), -1);
  EXPECT_EQ(firstDifference(bytesOf(host.reply), replyBefore), -1);
}

std::vector<MissingRecord> everyHandledCommandWithoutEachRecord() {
  std::vector<MissingRecord> cases;
  for (fx::CommandId command :
       {fx::Command::About, fx::Command::Startup, fx::Command::Shutdown, fx::Command::DefineParams,
        fx::Command::Render, fx::Command::RefreshParamUi, fx::Command::RefreshParamUiAlt}) {
    const bool refresh =
        command == fx::Command::RefreshParamUi || command == fx::Command::RefreshParamUiAlt;
    for (Missing missing : {Missing::Request, Missing::Reply, Missing::Utils}) {
      cases.push_back({command, missing, refresh ? fx::kErrNone : fx::kErrMissingRecord});
    }
  }
  return cases;
}

std::string missingRecordName(const testing::TestParamInfo<MissingRecord> &info) {
  const char *const what[] = {"Request", "Reply", "Utils"};
  return "Command" + std::to_string(info.param.command) + "Without" +
         what[static_cast<int>(info.param.missing)];
}

INSTANTIATE_TEST_SUITE_P(Records, HandledCommandWithoutRecord,
                         testing::ValuesIn(everyHandledCommandWithoutEachRecord()),
                         missingRecordName);

// The handlers of other commands: EffectMain passes back the code of
// DefineParams and Render, while the refresh commands answer 0 and show a
// failure only through the reply.
struct Routed {
  const char *name;
  fx::CommandId command;
  void (*prepare)(FakeHost &);
  fx::Err expectedCode;
  const char *expectedMessage;  // null: the failure flag stays clear
};

class RoutedCommand : public testing::TestWithParam<Routed> {};

TEST_P(RoutedCommand, AnswersAsItsHandlerRequires) {
  const Routed &c = GetParam();
  FakeHost host;
  ASSERT_EQ(runCommand(host, fx::Command::Startup), fx::kErrNone);
  host.log.clear();
  c.prepare(host);

  EXPECT_EQ(runCommand(host, c.command), c.expectedCode);

  if (c.expectedMessage == nullptr) {
    EXPECT_EQ(host.reply.flags & fx::kReplyFlagShowMessage, 0u);
  } else {
    EXPECT_NE(host.reply.flags & fx::kReplyFlagShowMessage, 0u);
    EXPECT_STREQ(host.reply.message, c.expectedMessage);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, RoutedCommand,
    testing::Values(Routed{"DefineParamsReturnsTheFailingAddParamCode", fx::Command::DefineParams,
                           [](FakeHost &host) { host.addParamResult = 7; }, 7, nullptr},
                    // Without a parameter array the render refuses before any host call.
                    Routed{"RenderReturnsItsOwnCode", fx::Command::Render, [](FakeHost &) {},
                           fx::kErrMissingRecord, nullptr},
                    Routed{"RefreshWithoutSuiteServiceAnswersZero", fx::Command::RefreshParamUi,
                           [](FakeHost &host) { host.request.suites = nullptr; }, fx::kErrNone,
                           "Failed to release suite."},  // the release failure writes last
                    Routed{"RefreshAltWhenNoSuiteIsHandedOutAnswersZero",
                           fx::Command::RefreshParamUiAlt, [](FakeHost &) {}, fx::kErrNone,
                           "Failed to acquire suite."}),
    [](const testing::TestParamInfo<Routed> &param) { return param.param.name; });

}  // namespace
}  // namespace shelltest
