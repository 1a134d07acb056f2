// The session's side of the parameters: DefineParams into the model, the
// control refresh through the suite, changes sent as a host sends them.
#include <gtest/gtest.h>

#include "host/flags.h"
#include "refhost/errors.h"
#include "refhost/param_model.h"
#include "refhost/session.h"
#include "session_fixture.h"

namespace refhost {
namespace {

using Log = std::vector<std::string>;
using testing::realModule;

// A missing name is recorded as a non-fatal failure and gives -1, so the calling test runs on with
// an index that names no parameter.
std::int32_t indexOf(const Session &session, const char *name) {
  const auto index = session.params().find(name);
  EXPECT_TRUE(index.has_value()) << name;
  return index.value_or(-1);
}

TEST(SessionParams, DefineParamsFillsTheModel) {
  Session session(realModule());
  ASSERT_TRUE(session.startup().ok());
  // Startup logs calls of its own; dropping them leaves only those of DefineParams to be counted
  // below.
  session.clearCallLog();
  const Result defined = session.defineParams();
  ASSERT_TRUE(defined.ok()) << defined.message;
  // The count is one above the 15 addParam calls because index 0 is the input layer, which the
  // module does not add itself. Named parameters therefore start at 1.
  EXPECT_EQ(session.params().count(), 16);
  EXPECT_EQ(session.reply().numParams, 16);
  int addParams = 0;
  for (const auto &entry : session.callLog()) addParams += entry == "addParam(-1)";
  EXPECT_EQ(addParams, 15);
  EXPECT_EQ(indexOf(session, "Edge Type"), 1);
  EXPECT_EQ(indexOf(session, "Random Seed"), 14);

  // A second DefineParams starts the model afresh instead of appending.
  ASSERT_TRUE(session.defineParams().ok());
  EXPECT_EQ(session.params().count(), 16);
}

TEST(SessionParams, FailingAddParam) {
  const struct {
    // Position of the failing addParam call, counted from 1. Calls before it have succeeded, and
    // entry 0 is there from the start, so the count equals failAt: with failAt 3, entry 0 plus two
    // added parameters make 3.
    int failAt;
    fx::Err code;
    std::int32_t count;  // the model's count afterwards
  } cases[] = {{1, 7, 1}, {3, 9, 3}, {15, 11, 15}};
  for (const auto &c : cases) {
    SessionOptions options;
    options.faults.addParamFailAt = c.failAt;
    options.faults.addParamCode = c.code;
    Session session(realModule(), options);
    ASSERT_TRUE(session.startup().ok());
    const Result result = session.defineParams();
    EXPECT_EQ(result.code, c.code) << c.failAt;
    EXPECT_EQ(session.params().count(), c.count) << c.failAt;
    // With the parameters incomplete, nothing that reads them is sent.
    session.clearCallLog();
    EXPECT_EQ(session.refresh().code, kHostErrSessionState);
    EXPECT_TRUE(session.callLog().empty());
  }
}

TEST(SessionParams, CommandsNeedingParametersWaitForThem) {
  Session session(realModule());
  ASSERT_TRUE(session.startup().ok());
  session.clearCallLog();
  EXPECT_EQ(session.refresh().code, kHostErrSessionState);
  // The change itself reports no error (an empty string), so the refusal can only come from the
  // state of the session.
  EXPECT_EQ(session.changeParam([](ParamModel &) { return std::string(); }).code,
            kHostErrSessionState);
  EXPECT_TRUE(session.callLog().empty());
}

TEST(SessionParams, RefreshUsesTheSuiteOnce) {
  Session session(realModule());
  ASSERT_TRUE(session.prepare().ok());
  // This empties the log but not the suite counters, which is why those stand at 2 below while the
  // log shows a single acquire and release.
  session.clearCallLog();
  const Result result = session.refresh();
  EXPECT_TRUE(result.ok()) << result.message;
  // Both control updates share one acquire and release pair. The whole list is compared, so an
  // extra call or a different order fails too.
  EXPECT_EQ(session.callLog(),
            (Log{"getString(17)", "acquireSuite(Quon Param Utils Suite,2)", "updateParamUi(2)",
                 "updateParamUi(13)", "getString(18)", "releaseSuite(Quon Param Utils Suite,2)"}));
  EXPECT_EQ(session.suitesAcquired(), 2) << "prepare refreshed once already";
  EXPECT_EQ(session.suitesReleased(), 2);
  EXPECT_NE(session.reply().flags & fx::kReplyFlagUiUpdated, 0u);
}

TEST(SessionParams, SuiteFaultsSurfaceTheModulesMessage) {
  struct Case {
    const char *what;
    Faults faults;
    const char *message;
    int acquired;
    int released;
  };
  // Acquiring reports no failure here but hands back a null suite, a different case from having no
  // suite service at all.
  Faults leavesNull;
  leavesNull.acquireSuiteLeavesNull = true;
  Faults noService;
  noService.noSuiteService = true;
  Faults noServiceNoTexts = noService;
  // With both texts null the module falls back on wording of its own, which is how the last two
  // cases differ in their message.
  noServiceNoTexts.nullStrings = {17, 18};
  // In the first case a release is still sent although nothing was acquired, hence 0 and 1.
  // Without the service neither call can be counted, and the message that arrives is the one about
  // releasing.
  const Case cases[] = {
      {"acquire leaves null", leavesNull, "Failed to acquire suite.", 0, 1},
      {"no suite service", noService, "Failed to release suite.", 0, 0},
      {"no service, no texts", noServiceNoTexts, "Not able to release KeloFX Suite.", 0, 0},
  };
  for (const auto &c : cases) {
    SessionOptions options;
    options.faults = c.faults;
    Session session(realModule(), options);
    ASSERT_TRUE(session.startup().ok()) << c.what;
    // The two steps are sent one by one because prepare would include a refresh and so run into
    // the fault early.
    ASSERT_TRUE(session.defineParams().ok()) << c.what;
    const Result result = session.refresh();
    EXPECT_EQ(result.code, 0) << c.what << ": the refresh answers 0 whatever happened";
    EXPECT_EQ(result.message, c.message) << c.what;
    // A result with code 0 but a message does not count as ok, so checking the code alone would
    // miss these faults.
    EXPECT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(session.suitesAcquired(), c.acquired) << c.what;
    EXPECT_EQ(session.suitesReleased(), c.released) << c.what;
    EXPECT_EQ(session.reply().flags & fx::kReplyFlagUiUpdated, 0u) << c.what;
  }
}

TEST(SessionParams, ChangesAreRefreshedAsAHostWould) {
  Session session(realModule());
  ASSERT_TRUE(session.prepare().ok());
  const std::int32_t edgeType = indexOf(session, "Edge Type");
  const std::int32_t edgeColor = indexOf(session, "Edge Color");
  const std::int32_t cycle = indexOf(session, "Cycle Evolution");
  const std::int32_t revolutions = indexOf(session, "Cycle (in Revolutions)");
  // Edge Color matters for the colour types only, the revolutions only with cycling on.
  const struct {
    std::int32_t type;
    bool cycling;
    bool colorEnabled;
    bool revolutionsEnabled;
  } cases[] = {
      {2, false, true, false}, {1, true, false, true},   {6, true, true, true},
      {8, false, true, false}, {3, false, false, false},
  };
  // The cases share one session, so each also tests the change from the one before: going from
  // type 2 to type 1 has to disable the colour again, and the fourth case has to disable the
  // revolutions again.
  for (const auto &c : cases) {
    // The callback returns an error text, empty when the change is accepted. A refused popup value
    // skips the checkbox and passes its own error on. No refresh is called here; changeParam has
    // to bring the enabled states up to date.
    const Result result = session.changeParam([&](ParamModel &model) {
      std::string error = model.setPopup(edgeType, c.type);
      return error.empty() ? model.setCheckbox(cycle, c.cycling) : error;
    });
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(session.params().enabled(edgeColor), c.colorEnabled) << c.type;
    EXPECT_EQ(session.params().enabled(revolutions), c.revolutionsEnabled) << c.type;
  }
}

TEST(SessionParams, RefusedChangeSendsNothing) {
  Session session(realModule());
  ASSERT_TRUE(session.prepare().ok());
  const std::int32_t edgeType = indexOf(session, "Edge Type");
  session.clearCallLog();
  // Type 8 is accepted in the test above, so 9 lies just beyond the popup's range.
  const Result result =
      session.changeParam([&](ParamModel &model) { return model.setPopup(edgeType, 9); });
  EXPECT_EQ(result.code, kHostErrBadArgument);
  EXPECT_NE(result.message.find("Edge Type"), std::string::npos) << result.message;
  // An empty log shows that the refused change did not trigger the control refresh either.
  EXPECT_TRUE(session.callLog().empty());
  EXPECT_EQ(session.params().def(edgeType).u.popup.value, 1) << "value kept";
}

}  // namespace
}  // namespace refhost
