// Command 1: the string table and global data, success and every failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_host.h"
#include "host/commands.h"
#include "host/flags.h"

namespace shelltest {
namespace {

using Log = std::vector<std::string>;

constexpr std::uint32_t kPresetFlags = 0x5;
constexpr std::uint32_t kPresetVersion = 0x12345;
const char *const kFailureText = "Fraywick could not be initialized.";

// Host-set values that Startup must leave alone unless it means to write them.
void presetReply(FakeHost &host) {
  host.reply.flags = kPresetFlags;
  host.reply.version = kPresetVersion;
  std::memset(host.reply.message, 'x', sizeof host.reply.message - 1);
}

TEST(Startup, SuccessWritesVersionAndOneHandleIntoBothRecords) {
  FakeHost host;
  presetReply(host);
  fx::HostRequest expectedRequest = host.request;
  fx::HostReply expectedReply = host.reply;

  ASSERT_EQ(runCommand(host, fx::Command::Startup), fx::kErrNone);

  EXPECT_EQ(host.log, (Log{"createStringTable(descriptor, 4185)", "newHandle(8)"}));
  const fx::Handle handle = host.request.globalData;
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(host.nameOf(handle), "handle1");
  EXPECT_EQ(host.reply.globalData, handle);
  // The 8-byte block holds the reference createStringTable left behind.
  EXPECT_EQ(*static_cast<void **>(*handle), host.tableRef());
  EXPECT_EQ(host.reply.version, 0x80E00u);
  // Nothing else of either record changes: flags and message stay as set.
  expectedRequest.globalData = handle;
  expectedReply.globalData = handle;
  expectedReply.version = 0x80E00u;
  EXPECT_EQ(firstDifference(bytesOf(host.request), bytesOf(expectedRequest)), -1);
  EXPECT_EQ(firstDifference(bytesOf(host.reply), bytesOf(expectedReply)), -1);
  EXPECT_EQ(host.liveHandles, 1);
}

struct StartupFailure {
  const char *name;
  fx::Err tableResult;
  TableRefOnReturn refOnReturn;
  bool handleIsNull;
  bool handleWithoutBlock;
  fx::Err expectedCode;
  Log expectedLog;
};

class StartupFails : public testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFails, ReleasesWhatWasMadeAndTellsTheUser) {
  const StartupFailure &c = GetParam();
  FakeHost host;
  host.createStringTableResult = c.tableResult;
  host.tableRefOnReturn = c.refOnReturn;
  host.newHandleReturnsNull = c.handleIsNull;
  host.newHandleWithoutBlock = c.handleWithoutBlock;
  presetReply(host);
  // Sentinels: neither globalData field may be written on failure.
  void *sentinelBlock = nullptr;
  host.request.globalData = &sentinelBlock;
  host.reply.globalData = &sentinelBlock;
  const fx::HostRequest expectedRequest = host.request;
  fx::HostReply expectedReply = host.reply;
  expectedReply.flags = kPresetFlags | fx::kReplyFlagShowMessage;
  std::strcpy(expectedReply.message, kFailureText);

  EXPECT_EQ(runCommand(host, fx::Command::Startup), c.expectedCode);

  EXPECT_EQ(host.log, c.expectedLog);
  EXPECT_STREQ(host.reply.message, kFailureText);
  EXPECT_EQ(host.reply.flags, kPresetFlags | fx::kReplyFlagShowMessage);
  EXPECT_EQ(firstDifference(bytesOf(host.request), bytesOf(expectedRequest)), -1);
  EXPECT_EQ(firstDifference(bytesOf(host.reply), bytesOf(expectedReply)), -1);
  EXPECT_EQ(host.liveHandles, 0);
}

const std::string kCopyFailure = std::string("copyText(message, \"") + kFailureText + "\")";

INSTANTIATE_TEST_SUITE_P(
    EveryPath, StartupFails,
    testing::Values(
        StartupFailure{"TableFailsLeavingNull", 7, TableRefOnReturn::Null, false, false, 7,
                       Log{"createStringTable(descriptor, 4185)", kCopyFailure}},
        // A failed call may still leave a table behind; it must be released,
        // and the host's code comes back unchanged, negative or not.
        StartupFailure{
            "TableFailsLeavingTable", -108, TableRefOnReturn::NewTable, false, false, -108,
            Log{"createStringTable(descriptor, 4185)", "disposeStringTable(table)", kCopyFailure}},
        StartupFailure{"NoHandle", 0, TableRefOnReturn::NewTable, true, false, 4,
                       Log{"createStringTable(descriptor, 4185)", "newHandle(8)",
                           "disposeStringTable(table)", kCopyFailure}},
        // A handle leading to no block cannot hold the table reference.
        StartupFailure{"HandleWithoutBlock", 0, TableRefOnReturn::NewTable, false, true, 4,
                       Log{"createStringTable(descriptor, 4185)", "newHandle(8)",
                           "disposeHandle(handle1)", "disposeStringTable(table)", kCopyFailure}}),
    [](const testing::TestParamInfo<StartupFailure> &param) { return param.param.name; });

TEST(Startup, ExceptionFromTheHostDoesNotEscape) {
  FakeHost host;
  host.createStringTableThrows = true;
  fx::Err code = fx::kErrNone;
  EXPECT_NO_THROW(code = runCommand(host, fx::Command::Startup));
  EXPECT_EQ(code, fx::kErrOutOfMemory);
  EXPECT_EQ(host.request.globalData, nullptr);
}

}  // namespace
}  // namespace shelltest
