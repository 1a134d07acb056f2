// Sessions over the real module: start-up, about, shut-down, catalogs, the
// Startup failure paths, and several sessions at once.
#include "refhost/session.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "fxres_builder.h"
#include "host/flags.h"
#include "refhost/errors.h"
#include "session_fixture.h"

namespace refhost {
namespace {

using Log = std::vector<std::string>;
using testing::realModule;
using testing::writeTestFile;

// The module's text for a failed start. It is the whole message when a service fails, and the
// beginning of it when the catalog is at fault.
constexpr const char *kStartupFailure = "Fraywick could not be initialized.";
// Catalog key of the about text, string 0. Its format takes two %ld values, and a translation must
// keep both.
constexpr const char *kAboutKey = "$$$/Kelo/Fraywick/LStr/0000";

TEST(Session, StartupAboutShutdown) {
  Session session(realModule());
  const Result started = session.startup();
  ASSERT_TRUE(started.ok()) << started.message;
  EXPECT_TRUE(session.started());
  // In decimal this is 527872, the form used in the version message of the next test.
  EXPECT_EQ(session.reply().version, 0x80E00u);
  EXPECT_NE(session.reply().globalData, nullptr);
  // The session carries the module's global data from the reply into the request, where later
  // commands find it.
  EXPECT_EQ(session.request().globalData, session.reply().globalData);
  EXPECT_EQ(session.liveHandles(), 1u);
  EXPECT_EQ(session.liveStringTables(), 1u);
  EXPECT_EQ(session.callLog(), (Log{"createStringTable(4185)", "newHandle(8)"}));

  session.clearCallLog();
  std::string text;
  const Result about = session.about(text);
  ASSERT_TRUE(about.ok()) << about.message;
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The same form is used throughout the file.
  EXPECT_EQ(text.rfind("Fraywick, v1.0\n\n", 0), 0u) << text;
  const std::string tail = "\n\nRoughens the alpha edges of a layer.";
  // The size check must stop the test here: with a shorter text the unsigned subtraction below
  // would wrap around and substr would throw.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
  // The marker stands for a line break and must have been replaced by the time the text comes
  // back.
  EXPECT_EQ(text.find("#{cr}"), std::string::npos);
  EXPECT_EQ(session.callLog(), (Log{"getString(0)", "formatText"}));
  EXPECT_EQ(session.reply().flags, 0u);

  session.clearCallLog();
  const Result stopped = session.shutdown();
  EXPECT_TRUE(stopped.ok()) << stopped.message;
  EXPECT_FALSE(session.started());
  // These are the two resources created at startup, given back in the order they were made.
  EXPECT_EQ(session.callLog(), (Log{"disposeStringTable", "disposeHandle"}));
  EXPECT_EQ(session.liveHandles(), 0u);
  EXPECT_EQ(session.liveStringTables(), 0u);
  // Both records are cleared, so a later command cannot carry a pointer to the disposed handle.
  EXPECT_EQ(session.reply().globalData, nullptr);
  EXPECT_EQ(session.request().globalData, nullptr);
}

TEST(Session, StartupVersionMustMatchThePropertyList) {
  // A copy of the real module whose list claims another effect version.
  testing::Bytes bytes = testing::readFileBytes(FRAYWICK_MODULE_PATH);
  const std::uint64_t at = testing::fxresValueOffset(bytes, "KELOevrs");
  ASSERT_NE(at, 0u);
  // Checking the old value first confirms that the offset really points at the version before the
  // bytes are changed.
  ASSERT_EQ(testing::peek<std::uint32_t>(bytes, at), 0x80E00u);
  testing::poke<std::uint32_t>(bytes, at, 0x80E01);
  const std::string path = writeTestFile(
      "other_version.so", std::string(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
  std::string error;
  // Loading accepts the altered list. The mismatch can only show at startup, when the module
  // reports its own version.
  const auto module = Module::load(path, error);
  ASSERT_NE(module, nullptr) << error;
  ASSERT_EQ(module->properties().effectVersion, 0x80E01u);

  Session session(*module);
  const Result result = session.startup();
  // The module itself has started and owns a handle; only the session's comparison fails. That is
  // why the session counts as started and still needs its shutdown.
  EXPECT_EQ(result.code, kHostErrVersion);
  EXPECT_NE(result.message.find("Startup reports version 527872 but the property list says 527873"),
            std::string::npos)
      << result.message;
  EXPECT_TRUE(session.started()) << "still shut down properly at the end";
  EXPECT_TRUE(session.shutdown().ok());
  EXPECT_EQ(session.liveHandles(), 0u);
}

TEST(Session, SecondStartupIsRefusedWithoutCallingTheModule) {
  Session session(realModule());
  ASSERT_TRUE(session.startup().ok());
  session.clearCallLog();
  const Result again = session.startup();
  EXPECT_EQ(again.code, kHostErrSessionState);
  EXPECT_TRUE(session.callLog().empty());
  // Still one handle: a second run of Startup could have allocated new global data and lost the
  // first.
  EXPECT_EQ(session.liveHandles(), 1u);
}

TEST(Session, StartupFailurePaths) {
  struct Case {
    const char *what;
    Faults faults;
    fx::Err code;
    Log log;
  };
  Faults tableFails;
  tableFails.createStringTableCode = 7;
  // The call fails and yet leaves a table reference behind, which the module has to dispose of.
  Faults tableFailsLeavingRef = tableFails;
  tableFailsLeavingRef.createStringTableLeavesRef = true;
  Faults noHandle;
  noHandle.newHandleReturnsNull = true;
  // The logs show that cleanup follows what was obtained. A failed table with a null reference
  // needs no disposal, a reference left behind does, and a missing handle means that the table
  // made before it must go. Fetching the failure text comes last in each case.
  const Case cases[] = {
      {"table fails, ref null", tableFails, 7, {"createStringTable(4185)", "copyText"}},
      {"table fails, ref left",
       tableFailsLeavingRef,
       7,
       {"createStringTable(4185)", "disposeStringTable", "copyText"}},
      {"no handle",
       noHandle,
       fx::kErrOutOfMemory,
       {"createStringTable(4185)", "newHandle(8)", "disposeStringTable", "copyText"}},
  };
  for (const auto &c : cases) {
    SessionOptions options;
    options.faults = c.faults;
    Session session(realModule(), options);
    const Result result = session.startup();
    EXPECT_EQ(result.code, c.code) << c.what;
    EXPECT_EQ(result.message, kStartupFailure) << c.what;
    EXPECT_NE(session.reply().flags & fx::kReplyFlagShowMessage, 0u) << c.what;
    EXPECT_EQ(session.callLog(), c.log) << c.what;
    // A failed start leaves the session unstarted, so the module must have cleaned up by itself;
    // the counts below check this.
    EXPECT_FALSE(session.started()) << c.what;
    EXPECT_EQ(session.liveStringTables(), 0u) << c.what << ": the module disposes what it got";
    EXPECT_EQ(session.liveHandles(), 0u) << c.what;
    EXPECT_EQ(session.reply().globalData, nullptr) << c.what;
  }
}

TEST(Session, CatalogTranslationReachesAbout) {
  SessionOptions options;
  // The line starting with # is a comment. In the translation the two %ld become 1 and 0, and
  // #{cr} becomes the line break expected below.
  options.catalogPath = writeTestFile(
      "about_catalog.txt", std::string("# test\n") + kAboutKey + "=Version %ld.%ld#{cr}fertig\n");
  Session session(realModule(), options);
  ASSERT_TRUE(session.startup().ok());
  std::string text;
  ASSERT_TRUE(session.about(text).ok());
  EXPECT_EQ(text, "Version 1.0\nfertig");
}

TEST(Session, LongTranslationIsCutToTheMessage) {
  SessionOptions options;
  // Formatted, this is "v1.0 " and 600 letters, 605 characters in all, more than the message
  // holds. One place of the capacity goes to the terminating zero, hence the minus one below.
  options.catalogPath = writeTestFile(
      "long_catalog.txt", std::string(kAboutKey) + "=v%ld.%ld " + std::string(600, 'x') + "\n");
  Session session(realModule(), options);
  ASSERT_TRUE(session.startup().ok());
  std::string text;
  ASSERT_TRUE(session.about(text).ok());
  EXPECT_EQ(text.size(), fx::kMessageCapacity - 1);
  EXPECT_EQ(text.substr(0, 6), "v1.0 x");
}

TEST(Session, CatalogWithMismatchedConversionsFailsStartup) {
  SessionOptions options;
  options.catalogPath =
      writeTestFile("bad_catalog.txt", std::string("\n") + kAboutKey + "=Version %ld\n");
  Session session(realModule(), options);
  const Result result = session.startup();
  EXPECT_EQ(result.code, kHostErrStringTable);
  // The module's general text comes first and the session's explanation follows it, so only the
  // beginning is compared here.
  EXPECT_EQ(result.message.rfind(kStartupFailure, 0), 0u) << result.message;
  EXPECT_NE(result.message.find("bad_catalog.txt:2: translation of " + std::string(kAboutKey)),
            std::string::npos)
      << result.message;
  EXPECT_EQ(session.liveStringTables(), 0u);
  EXPECT_EQ(session.liveHandles(), 0u);
}

TEST(Session, UnreadableCatalogIsRefusedBeforeTheModuleRuns) {
  // One catalog cannot be opened and the other has a line without an equals sign. The reason is
  // searched for inside the message because the path may be part of it.
  const struct {
    std::string path;
    const char *reason;
  } cases[] = {
      {"/nonexistent/catalog.txt", "cannot open the catalog"},
      {writeTestFile("syntax_catalog.txt", "no equals sign\n"), ":1: expected key=text"},
  };
  for (const auto &c : cases) {
    SessionOptions options;
    options.catalogPath = c.path;
    Session session(realModule(), options);
    const Result result = session.startup();
    EXPECT_EQ(result.code, kHostErrStringTable);
    EXPECT_NE(result.message.find(c.reason), std::string::npos) << result.message;
    // Unlike a mismatched translation, which is found while the module starts, these errors appear
    // before it has called a single service.
    EXPECT_TRUE(session.callLog().empty());
  }
}

TEST(Session, ShutdownWithoutStartupSendsNothing) {
  Session session(realModule());
  EXPECT_TRUE(session.shutdown().ok());
  EXPECT_TRUE(session.callLog().empty());
}

TEST(Session, RawCommandsPassTheRecordsAsTheyStand) {
  // There is no startup here: sendCommand does not insist on one, so the state of the session is
  // left to the caller.
  Session session(realModule());
  // Commands the module ignores reach it and come back with 0, untouched.
  for (const std::uint32_t command : {2u, 5u, 12u, 15u, 0xFFFFFFFFu}) {
    // A marker value: if the session or the module reset the reply, the flag would be gone
    // afterwards.
    session.reply().flags = 0x8;
    EXPECT_EQ(session.sendCommand(command), 0) << command;
    EXPECT_EQ(session.reply().flags, 0x8u) << command;
  }
  EXPECT_TRUE(session.callLog().empty());
}

TEST(Session, CallLogCanBeTurnedOff) {
  SessionOptions options;
  options.logCalls = false;
  Session session(realModule(), options);
  ASSERT_TRUE(session.startup().ok());
  std::string text;
  ASSERT_TRUE(session.about(text).ok());
  EXPECT_TRUE(session.callLog().empty());
  EXPECT_EQ(session.liveHandles(), 1u) << "the services still work";
}

TEST(Session, TwoSessionsAreIndependent) {
  SessionOptions quiet;
  // Only string 0, the about text, is null in this session. About still succeeds and returns an
  // empty text.
  quiet.faults.nullStrings = {0};
  Session a(realModule(), quiet);
  Session b(realModule());
  ASSERT_TRUE(a.startup().ok());
  ASSERT_TRUE(b.startup().ok());
  EXPECT_NE(a.reply().globalData, b.reply().globalData);

  std::string textA;
  std::string textB;
  ASSERT_TRUE(a.about(textA).ok());
  ASSERT_TRUE(b.about(textB).ok());
  EXPECT_EQ(textA, "") << "a's null string is a's alone";
  EXPECT_EQ(textB.rfind("Fraywick, v1.0", 0), 0u);

  // Session a is closed while b stays in use, so b's handle and string table must survive and its
  // about text must still be complete.
  ASSERT_TRUE(a.shutdown().ok());
  EXPECT_EQ(a.liveHandles(), 0u);
  EXPECT_EQ(b.liveHandles(), 1u);
  b.clearCallLog();
  ASSERT_TRUE(b.about(textB).ok());
  EXPECT_EQ(textB.rfind("Fraywick, v1.0", 0), 0u);
  EXPECT_EQ(b.callLog(), (Log{"getString(0)", "formatText"}));
  EXPECT_EQ(a.callLog().back(), "disposeHandle") << "b's calls are not logged in a";
}

TEST(Session, SessionsOnSeveralThreadsConcurrent) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  // Each thread writes only the element at its own index and the vectors keep their size while the
  // threads run, so no lock is needed. A vector<bool> for the failures would not do, since it
  // packs neighbouring elements into shared bytes.
  std::vector<std::string> lastText(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while the threads run. The
    // vectors are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([t, &lastText, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        // The module is shared and the session is not. If this is the first use of the module, the
        // static inside realModule lets one thread load it while the others wait.
        Session session(realModule());
        std::string text;
        // The chain stops at the first step that fails, so each round adds at most one failure.
        // The handle count is read after the shutdown, when it must be 0.
        if (!session.startup().ok() || !session.about(text).ok() || !session.shutdown().ok() ||
            session.liveHandles() != 0) {
          ++failures[static_cast<std::size_t>(t)];
        }
        // Each round overwrites the text, so the check at the end sees that of the last round;
        // earlier rounds are covered by the failure count.
        lastText[static_cast<std::size_t>(t)] = text;
      }
    });
  }
  // Joining must come before the results are read, because it makes the threads' writes visible
  // here.
  for (auto &thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[static_cast<std::size_t>(t)], 0) << t;
    EXPECT_EQ(lastText[static_cast<std::size_t>(t)].rfind("Fraywick, v1.0", 0), 0u) << t;
  }
}

}  // namespace
}  // namespace refhost
