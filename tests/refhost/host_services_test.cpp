// The host services as a module meets them: called while their session is
// the thread's current one, with the records the session handed out.
#include "refhost/host_services.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/flags.h"
#include "host/services.h"
#include "refhost/errors.h"
#include "refhost/format_text.h"
#include "refhost/session_state.h"
#include "session_fixture.h"

namespace refhost {
namespace {

using testing::realModule;

// Runs calls as if from inside one of the session's commands.
class ServicesTest : public ::testing::Test {
 protected:
  // The request's effectRef is the session's State handed out as an opaque pointer, so it can be
  // cast back and made current. What a test passes to the services and what its scope makes
  // current are therefore the same object.
  Session::State &state() { return *static_cast<Session::State *>(session_.request().effectRef); }
  const fx::HostUtils &utils() { return *session_.request().utils; }

  // gtest builds a new fixture for each test, so handle counts, call log positions and fault
  // settings start fresh. A test that needs the module started calls startup itself.
  Session session_{realModule()};
};

TEST_F(ServicesTest, BorderPassIsTheOnlyCallback) {
  const CurrentSessionScope scope(state());
  void *effectRef = session_.request().effectRef;
  const struct {
    std::int32_t id;
    std::int32_t flags;
    fx::Err code;
  } cases[] = {
      {1, -2, fx::kErrNone},
      {2, -2, kHostErrUnknownCallback},
      {0, -2, kHostErrUnknownCallback},
      {1, 0, kHostErrUnknownCallback},
      {1, -1, kHostErrUnknownCallback},
  };
  for (const auto &c : cases) {
    // Reset for each row, so the pointer from the accepted row cannot hide what a refused one did.
    void *slot = nullptr;
    EXPECT_EQ(utils().getHostCallback(effectRef, 0, c.id, c.flags, &slot), c.code) << c.id;
    EXPECT_EQ(slot != nullptr, c.code == fx::kErrNone) << c.id;
  }
  EXPECT_EQ(utils().getHostCallback(effectRef, 0, 1, -2, nullptr), kHostErrBadArgument);
}

// The other session is alive and its reference is genuine, so the refusal comes from its not being
// the current session, not from a broken pointer.
TEST_F(ServicesTest, ServicesRefuseAnotherSessionsReference) {
  Session other(realModule());
  const CurrentSessionScope scope(state());
  void *slot = nullptr;
  EXPECT_EQ(utils().getHostCallback(other.request().effectRef, 0, 1, -2, &slot),
            kHostErrBadArgument);
  fx::ParamDef def = {};
  EXPECT_EQ(session_.request().addParam(other.request().effectRef, -1, &def), kHostErrBadArgument);
  EXPECT_EQ(utils().copyRaster(other.request().effectRef, nullptr, nullptr, nullptr, nullptr),
            kHostErrBadArgument);
}

TEST_F(ServicesTest, FetchedBorderPassRunsOnTheOutput) {
  const CurrentSessionScope scope(state());
  void *slot = nullptr;
  ASSERT_EQ(utils().getHostCallback(session_.request().effectRef, 0, 1, -2, &slot), 0);
  fx::BorderPassFn pass = nullptr;
  // A cast from void * to a function pointer is not portable, so the pointer's bytes are copied
  // instead.
  std::memcpy(&pass, &slot, sizeof(pass));
  fx::Pixel8 pixels[4] = {};
  fx::Raster raster = {};
  raster.data = pixels;
  raster.width = 2;
  raster.height = 2;
  // Two pixels of 4 bytes each, so rows have no padding and the four pixels fill the 2 by 2 raster
  // exactly.
  raster.rowBytes = 8;
  fx::BorderProgress progress = {};
  EXPECT_EQ(pass(&session_.request(), &session_.reply(), 1.0, &progress, 97, &raster), 0);
  EXPECT_EQ(pass(&session_.request(), &session_.reply(), 1.0, &progress, 5, &raster),
            kHostErrBadMode);
  EXPECT_EQ(pass(&session_.request(), &session_.reply(), 1.0, &progress, 97, nullptr),
            kHostErrBadArgument);
  // The fault makes a call that has just succeeded return 21, and the caller gets that code
  // unchanged.
  session_.faults().borderPassCode = 21;
  EXPECT_EQ(pass(&session_.request(), &session_.reply(), 1.0, &progress, 97, &raster), 21);
}

TEST_F(ServicesTest, HandlesAreTrackedAndFreedOnce) {
  const CurrentSessionScope scope(state());
  fx::Handle h = utils().newHandle(16);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(*h, nullptr);
  const auto *bytes = static_cast<const unsigned char *>(*h);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << "blocks start zeroed";
  fx::Handle empty = utils().newHandle(0);
  // A request for zero bytes still yields a real handle, which counts as live until it is
  // disposed.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(session_.liveHandles(), 2u);

  utils().disposeHandle(h);
  EXPECT_EQ(session_.liveHandles(), 1u);
  utils().disposeHandle(h);  // a second dispose is ignored, not a double free
  // Has the shape of a handle, a pointer to a pointer, but did not come from newHandle.
  void *stranger = nullptr;
  utils().disposeHandle(&stranger);
  utils().disposeHandle(nullptr);
  EXPECT_EQ(session_.liveHandles(), 1u);
  // Log positions count from zero: two newHandle calls, the first dispose, then the repeated
  // dispose at 3 and the stranger at 4. Another service call added above would shift them.
  EXPECT_EQ(session_.callLog().at(3), "disposeHandle(unknown)");
  EXPECT_EQ(session_.callLog().at(4), "disposeHandle(unknown)");

  EXPECT_EQ(utils().newHandle(1ull << 40), nullptr) << "an absurd size is out of memory";
  session_.faults().newHandleReturnsNull = true;
  EXPECT_EQ(utils().newHandle(8), nullptr);
  // Refused requests are not counted, so the zero-size handle is still the one left.
  EXPECT_EQ(session_.liveHandles(), 1u);
}

TEST_F(ServicesTest, ShutdownReportsWhatTheModuleLeft) {
  ASSERT_TRUE(session_.startup().ok());
  {
    // As if the module had made a second handle and a second table and kept them.
    const CurrentSessionScope scope(state());
    ASSERT_NE(utils().newHandle(4), nullptr);
    fx::StringEntry entries[] = {{nullptr, 0, 0, 0}};
    fx::StringTableDescriptor descriptor = {"FX", 1, entries};
    void *ref = &descriptor;
    ASSERT_EQ(session_.request().createStringTable(&ref, fx::kStringTableTag), 0);
  }
  const Result result = session_.shutdown();
  // The code stays 0 although something was left behind; the message and ok() carry that news, so
  // testing the code alone would miss it.
  EXPECT_EQ(result.code, 0);
  EXPECT_NE(result.message.find("the module left 1 handle and 1 string table live after Shutdown"),
            std::string::npos)
      << result.message;
  EXPECT_FALSE(result.ok());
}

// newHandle and disposeHandle take no session reference, so the thread's current session is how
// they find the owner. No scope is opened here, which leaves no session to own the block.
TEST_F(ServicesTest, NoCurrentSessionMeansNoHandle) {
  EXPECT_EQ(utils().newHandle(8), nullptr);
  utils().disposeHandle(nullptr);
  EXPECT_EQ(session_.liveHandles(), 0u);
}

TEST_F(ServicesTest, SuiteServiceHandsOutOnlyTheParamUtilsSuite) {
  const CurrentSessionScope scope(state());
  const fx::SuiteService &suites = *session_.request().suites;
  const struct {
    const char *name;
    std::int32_t version;
    bool found;
  } cases[] = {
      {"Quon Param Utils Suite", 2, true},
      {"Quon Param Utils Suite", 1, false},
      {"Quon Param Utils Suite", 3, false},
      {"quon param utils suite", 2, false},
      {"Other Suite", 2, false},
      {nullptr, 2, false},
  };
  int handedOut = 0;
  for (const auto &c : cases) {
    const void *suite = nullptr;
    const fx::Err code = suites.acquireSuite(c.name, c.version, &suite);
    EXPECT_EQ(suite != nullptr, c.found) << (c.name ? c.name : "null") << " " << c.version;
    EXPECT_EQ(code, c.found ? fx::kErrNone : kHostErrNoSuite);
    if (c.found) {
      ++handedOut;
      EXPECT_NE(static_cast<const fx::ParamUtilsSuite *>(suite)->updateParamUi, nullptr);
    }
  }
  EXPECT_EQ(suites.acquireSuite(fx::kParamUtilsSuiteName, 2, nullptr), kHostErrBadArgument);
  // Refused requests and the one with a null destination are not counted, so this is 1.
  EXPECT_EQ(session_.suitesAcquired(), handedOut);
  EXPECT_EQ(suites.releaseSuite(fx::kParamUtilsSuiteName, 2), fx::kErrNone);
  EXPECT_EQ(suites.releaseSuite("Other Suite", 2), kHostErrNoSuite);
  // Releases are counted even when refused, unlike acquisitions, so the unknown suite brings this
  // to 2.
  EXPECT_EQ(session_.suitesReleased(), 2);

  session_.faults().acquireSuiteLeavesNull = true;
  const void *suite = nullptr;
  suites.acquireSuite(fx::kParamUtilsSuiteName, 2, &suite);
  EXPECT_EQ(suite, nullptr);
  EXPECT_EQ(session_.suitesAcquired(), handedOut);
}

TEST_F(ServicesTest, StringTableLifecycle) {
  const CurrentSessionScope scope(state());
  fx::StringEntry entries[] = {
      {"k0=zero", 0, 0, 0}, {"k1=one", 0, 0, 0}, {nullptr, ~0ull, ~0ull, 0}};
  fx::StringTableDescriptor descriptor = {"FX", 3, entries};
  const fx::HostRequest &request = session_.request();
  // The same variable carries the descriptor in and the table reference out, so it must be set
  // again before another create.
  void *ref = &descriptor;
  ASSERT_EQ(request.createStringTable(&ref, fx::kStringTableTag), 0);
  ASSERT_NE(ref, nullptr);
  EXPECT_NE(ref, static_cast<void *>(&descriptor));
  EXPECT_EQ(session_.liveStringTables(), 1u);
  // The text handed out is the part after the equals sign: "k1=one" gives "one".
  EXPECT_STREQ(request.getString(ref, 1, 0, 0), "one");
  EXPECT_EQ(request.getString(ref, 2, 0, 0), nullptr);
  int notATable = 0;
  EXPECT_EQ(request.getString(&notATable, 0, 0, 0), nullptr);
  // The fault lists string indexes, so index 0 now gives null although its entry holds "zero".
  session_.faults().nullStrings = {0};
  EXPECT_EQ(request.getString(ref, 0, 0, 0), nullptr);
  const char *kept = request.getString(ref, 1, 0, 0);

  void *stranger = &notATable;
  // A refused dispose leaves the caller's reference alone, while a successful one sets it to null.
  // That is what makes the repeated dispose below harmless.
  EXPECT_EQ(request.disposeStringTable(&stranger), kHostErrBadArgument);
  EXPECT_EQ(stranger, static_cast<void *>(&notATable));
  EXPECT_EQ(request.disposeStringTable(&ref), 0);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(session_.liveStringTables(), 0u);
  EXPECT_EQ(request.disposeStringTable(&ref), 0) << "a null reference is nothing to dispose";
  EXPECT_STREQ(kept, "one") << "texts handed out outlive the table's disposal";
}

TEST_F(ServicesTest, RefusedDescriptorLeavesANullReference) {
  const CurrentSessionScope scope(state());
  fx::StringTableDescriptor descriptor = {"FX", 100000, nullptr};
  void *ref = &descriptor;
  EXPECT_EQ(session_.request().createStringTable(&ref, fx::kStringTableTag), kHostErrStringTable);
  // The reference held the descriptor's address before the call. Clearing it on failure keeps a
  // caller from using the descriptor as if it were a table.
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(session_.liveStringTables(), 0u);
}

TEST_F(ServicesTest, TextServicesBoundByTheReplyMessage) {
  // No current session needed: the bound comes from the destination.
  fx::HostReply &reply = session_.reply();
  // Leaves no zero byte in the reply, so the terminator found below was written by the service,
  // and a write past the message would change the field behind it.
  std::memset(&reply, 'Z', sizeof(reply));
  const std::string longText(600, 'a');
  EXPECT_EQ(utils().formatText(reply.message, longText.c_str()), 255);
  EXPECT_EQ(std::strlen(reply.message), 255u);
  EXPECT_EQ(reply.reserved164[0], 'Z') << "nothing past the message";

  std::memset(&reply, 'Z', sizeof(reply));
  utils().copyText(reply.message + 250, longText.c_str());
  // The message holds 256 bytes, so from offset 250 there is room for 6: five characters and the
  // terminator.
  EXPECT_EQ(std::strlen(reply.message + 250), 5u) << "the rest of the message only";
  EXPECT_EQ(reply.reserved164[0], 'Z');
  utils().copyText(reply.message, longText.c_str());
  EXPECT_EQ(std::strlen(reply.message), 255u);
  EXPECT_EQ(reply.reserved164[0], 'Z');

  // Anywhere else the whole text is written, as the interface says.
  std::vector<char> big(1000, 'Z');
  // The number takes 11 characters, the colon 1 and the "%s" 2, which makes 14. The "%s" is copied
  // as plain text and no argument is read for it.
  EXPECT_EQ(utils().formatText(big.data(), "%ld:%s", INT32_MIN), 14);
  EXPECT_STREQ(big.data(), "-2147483648:%s");
  utils().copyText(big.data(), longText.c_str());
  EXPECT_EQ(std::strlen(big.data()), 600u);
}

TEST_F(ServicesTest, ReplyOfADestroyedSessionIsNoLongerBounded) {
  // Only live sessions' messages are known; a freed reply must not shadow
  // whatever memory comes next.
  char *message = nullptr;
  {
    Session gone(realModule());
    // Dangles once the block ends; from then on it serves as an address to look up and is not read
    // through here.
    message = gone.reply().message;
    EXPECT_EQ(textCapacityAt(message), fx::kMessageCapacity);
  }
  EXPECT_EQ(textCapacityAt(message), kUnboundedText);
  // The bound shrinks with the offset: 256 - 255 leaves one byte, enough for a terminator, and the
  // next address is already outside.
  EXPECT_EQ(textCapacityAt(session_.reply().message + 255), 1u);
  EXPECT_EQ(textCapacityAt(session_.reply().message + 256), kUnboundedText);
}

}  // namespace
}  // namespace refhost
