// Fault injection: each host service failing in turn. The module must pass
// the host's code back, stop calling services it no longer needs, answer
// the codes and flags the interface gives, leak nothing, and work again
// once the fault is gone.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/commands.h"
#include "host/flags.h"
#include "host/records.h"
#include "validator/check_list.h"
#include "validator/host_driver.h"

namespace fwvalidate {
namespace {

// renderFault renders this layer up to three times for each variant, so its size multiplies into
// the running time of the render fault checks.
constexpr std::int32_t kLayerWidth = 40;
constexpr std::int32_t kLayerHeight = 30;

// A code no host service answers by itself, so that it can only have come
// back from the injected fault.
fx::Err injectedCode(const CheckContext &context, std::string_view stream) {
  // The generator is built afresh from the seed and the stream name, so the code does not depend
  // on which checks ran before. The range leaves out 0, which means success here and would inject
  // nothing.
  Random random(context.seed, stream);
  return static_cast<fx::Err>(random.between(10000, 30000));
}

// The render services, in the order a render calls them.
constexpr std::string_view kRenderServices[] = {"copyRaster", "getHostCallback(", "borderPass(",
                                                "iteratePixels("};

// Ranks a call log entry by the service name it starts with: one starting with "borderPass(" gives
// 2. Other entries give 4, the size of the table, so a rank below the size marks a render service.
std::size_t serviceRank(std::string_view call) {
  for (std::size_t i = 0; i < std::size(kRenderServices); ++i) {
    if (call.substr(0, kRenderServices[i].size()) == kRenderServices[i]) return i;
  }
  return std::size(kRenderServices);
}

// Variants of the defaults: each choice of each popup.
std::vector<Values> variantsOf(const refhost::ParamModel &params) {
  // Popups are varied one at a time while the others keep their defaults. Two popups with 4 and 3
  // choices give 1 + 4 + 3 = 8 entries, not the 12 pairings, and a default choice within that
  // range comes up again.
  const Values defaults = defaultValues(params);
  std::vector<Values> all = {defaults};
  for (std::int32_t i = 1; i < params.count(); ++i) {
    const fx::ParamDef &def = params.def(i);
    if (def.kind != fx::Popup) continue;
    // Choices count from 1, so the last one is choiceCount itself.
    for (std::int32_t c = 1; c <= def.u.popup.choiceCount; ++c) {
      Values v = defaults;
      setValue(v, i, c);
      all.push_back(v);
    }
  }
  return all;
}

// Renders each variant three times in one session: without the fault as a reference, with the
// service failing, and again once the fault is cleared. The member pointer selects which code in
// Faults is set, so one body serves all four services.
void renderFault(const CheckContext &context, std::string_view service,
                 fx::Err refhost::Faults::*field) {
  auto module = loadModule(context);
  // The module is declared before the session built on it, and so is destroyed after it.
  refhost::Session session(*module, sessionOptions());
  prepare(session);
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  const fx::Err code = injectedCode(context, service);
  const std::size_t rank = serviceRank(service);
  for (const Values &values : variantsOf(session.params())) {
    applyValues(session, values);
    const std::string at = describe(session.params(), values);
    session.clearCallLog();
    // This render also fills the call log, which shows whether the variant reaches the service at
    // all. If it does not, injecting the fault would test nothing.
    const refhost::Image clean = renderOrFail(session, layer, 1, at);
    if (countCalls(session, service) == 0) continue;  // this variant does not use it

    // Counted after the reference render, so handles the module still holds by then belong to the
    // baseline.
    const std::size_t handles = session.liveHandles();
    session.faults().*field = code;
    session.clearCallLog();
    refhost::Image output;
    // Called directly and not through renderOrFail, because here an error code is the wanted
    // result.
    const refhost::Result r = session.render(layer, output);
    // Reset before the result is judged, so the fault covers this one render and not the one that
    // follows.
    session.faults().*field = fx::kErrNone;
    const std::string failed =
        std::string(service) + " failing with " + std::to_string(code) + " (" + at + ")";
    if (r.code != code) {
      fail(failed + ": the render answered " + std::to_string(r.code) +
           " instead of the host's code");
    }
    bool afterFault = false;
    for (const std::string &call : session.callLog()) {
      // The test comes before the flag is set, so the failing call itself passes, while a later
      // call to the same or another render service fails. After a failing getHostCallback, a
      // borderPass entry is an error, but an entry of rank 4 is allowed.
      if (afterFault && serviceRank(call) < std::size(kRenderServices)) {
        fail(failed + ": the render went on to call " + call);
      }
      if (serviceRank(call) == rank) afterFault = true;
    }
    if (session.liveHandles() != handles) fail(failed + ": a handle was left behind");
    // The same session renders again, so state upset by the failed render shows as a difference
    // from the reference image.
    const refhost::Image again = renderOrFail(session, layer, 1, "the render after the fault");
    if (const std::string d = difference(clean, again); !d.empty()) {
      fail(failed + ": the next render without the fault differs: " + d);
    }
  }
}

void checkCopyRaster(const CheckContext &context) {
  // Unlike the other three prefixes this one has no parenthesis, so it takes in each log entry
  // that begins with copyRaster, whatever follows the name.
  renderFault(context, "copyRaster", &refhost::Faults::copyRasterCode);
}
void checkGetHostCallback(const CheckContext &context) {
  renderFault(context, "getHostCallback(", &refhost::Faults::getHostCallbackCode);
}
void checkBorderPass(const CheckContext &context) {
  renderFault(context, "borderPass(", &refhost::Faults::borderPassCode);
}
void checkIteratePixels(const CheckContext &context) {
  renderFault(context, "iteratePixels(", &refhost::Faults::iteratePixelsCode);
}

// Both parts are needed: the flag with an empty text, or a text without the flag, does not count.
bool showsMessage(refhost::Session &session) {
  return (session.reply().flags & fx::kReplyFlagShowMessage) != 0 &&
         session.reply().message[0] != 0;
}

// Startup under a fault: the expected code, a message for the user, no
// handle and no string table left, and a normal Startup once it is gone.
void startupFault(const CheckContext &context, const refhost::Faults &faults,
                  std::string_view service, fx::Err expected, const std::string &what) {
  auto module = loadModule(context);
  refhost::Session session(*module, sessionOptions(1, faults));
  const refhost::Result r = session.startup();
  // The log can answer this only after Startup has run. If the service was not called, the result
  // says nothing about the fault and the check passes.
  if (countCalls(session, service) == 0) return;  // a module that does not use it
  if (r.code != expected) {
    fail(what + ": Startup answered " + std::to_string(r.code) + ", expected " +
         std::to_string(expected));
  }
  if (!showsMessage(session)) fail(what + ": Startup set no flag 0x100 with a message");
  if (const std::string left = leftovers(session); !left.empty()) {
    fail(what + ": the failed Startup left " + left);
  }
  // A default Faults switches them all off, and Startup is sent again in the same session,
  // straight after the failed one.
  session.faults() = refhost::Faults{};
  expectOk(session.startup(), what + ": Startup once the fault is gone");
}

void checkNewHandle(const CheckContext &context) {
  // A null handle carries no error code, so there is nothing to pass back and the module has to
  // answer kErrOutOfMemory itself.
  refhost::Faults faults;
  faults.newHandleReturnsNull = true;
  startupFault(context, faults, "newHandle(", fx::kErrOutOfMemory, "newHandle giving no handle");
}

void checkCreateStringTable(const CheckContext &context) {
  const fx::Err code = injectedCode(context, "faults.createStringTable");
  // In the second round the host returns the error and still leaves a table. leftovers counts live
  // string tables, so a module that does not release that one fails.
  for (const bool leavesRef : {false, true}) {
    refhost::Faults faults;
    faults.createStringTableCode = code;
    faults.createStringTableLeavesRef = leavesRef;
    startupFault(context, faults, "createStringTable(", code,
                 "createStringTable failing with " + std::to_string(code) +
                     (leavesRef ? " and leaving a table" : ""));
  }
}

// Learns from a good run how many addParam calls the module makes, then fails the first, the
// second and so on up to the last. After each failure DefineParams has to work again in the same
// session.
void checkAddParam(const CheckContext &context) {
  auto module = loadModule(context);
  refhost::Session session(*module, sessionOptions());
  expectOk(session.startup(), "Startup");
  expectOk(session.defineParams(), "DefineParams");
  const int registrations = countCalls(session, "addParam(");
  const std::int32_t count = session.params().count();
  const fx::Err code = injectedCode(context, "faults.addParam");
  for (int at = 1; at <= registrations; ++at) {
    const std::string what =
        "addParam call " + std::to_string(at) + " failing with " + std::to_string(code);
    const std::size_t handles = session.liveHandles();
    session.faults().addParamFailAt = at;
    session.faults().addParamCode = code;
    session.clearCallLog();
    const refhost::Result r = session.defineParams();
    // Calls are numbered from 1, so 0 matches none of them.
    session.faults().addParamFailAt = 0;
    session.faults().addParamCode = 0;
    if (r.code != code) fail(what + ": DefineParams answered " + std::to_string(r.code));
    const int calls = countCalls(session, "addParam(");
    // The failing call is logged too: with at = 3 the log must hold exactly 3 addParam entries,
    // however many a full run makes.
    if (calls != at) {
      fail(what + ": DefineParams went on to " + std::to_string(calls) + " addParam calls");
    }
    if (session.liveHandles() != handles) fail(what + ": a handle was left behind");
    expectOk(session.defineParams(), what + ": DefineParams once the fault is gone");
    // Measured against the first full run, so definitions lost or doubled after the interrupted
    // one are noticed.
    if (session.params().count() != count) fail(what + ": the next DefineParams differs");
  }
}

// A refresh whose suite cannot be had: answered 0, the user told, no update
// claimed, no suite kept.
void refreshWithoutSuite(const CheckContext &context, const refhost::Faults &faults,
                         const std::string &what) {
  auto module = loadModule(context);
  refhost::Session session(*module, sessionOptions(1, faults));
  // The fault is in force from the start, yet Startup and DefineParams must still succeed; a
  // missing suite may show only in the refresh commands.
  expectOk(session.startup(), what + ": Startup");
  expectOk(session.defineParams(), what + ": DefineParams");
  for (const fx::CommandId command :
       {fx::Command::RefreshParamUi, fx::Command::RefreshParamUiAlt}) {
    const std::string at = what + ", command " + std::to_string(command);
    const std::size_t handles = session.liveHandles();
    // A flag or message left from before would satisfy showsMessage, so both are cleared ahead of
    // each command.
    session.reply().flags = 0;
    session.reply().message[0] = 0;
    session.clearCallLog();
    const fx::Err code = session.sendCommand(command);
    if (code != fx::kErrNone) fail(at + ": answered " + std::to_string(code) + ", not 0");
    if (!showsMessage(session)) fail(at + ": no flag 0x100 with a message");
    if ((session.reply().flags & fx::kReplyFlagUiUpdated) != 0) {
      fail(at + ": flag 0x20000 claims an update that could not run");
    }
    // Totals are compared, so a module that never got a suite passes with 0 and 0.
    if (session.suitesReleased() < session.suitesAcquired()) fail(at + ": a suite was kept");
    if (session.liveHandles() != handles) fail(at + ": a handle was left behind");
  }
}

void checkSuiteService(const CheckContext &context) {
  // There are two ways to end up without a suite: the service itself is absent, or it is there and
  // its call leaves the pointer null.
  refhost::Faults none;
  none.noSuiteService = true;
  refreshWithoutSuite(context, none, "no suite service");
  refhost::Faults empty;
  empty.acquireSuiteLeavesNull = true;
  refreshWithoutSuite(context, empty, "acquireSuite leaving the suite null");
}

// getString may answer null for an index the table lacks. With every text
// missing the commands that read texts must neither crash nor leak, a
// refresh still answers 0, and a render is unaffected.
void checkGetString(const CheckContext &context) {
  auto module = loadModule(context);
  // A session without faults supplies the expected image, so the missing texts are the one
  // difference between the two renders.
  refhost::Session reference(*module, sessionOptions());
  prepare(reference);
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  const refhost::Image expected = renderOrFail(reference, layer, 1, "render with every text");

  refhost::Faults faults;
  // Covers the 257 indices from -1 to 255, so a lookup with -1 gets null as well.
  for (std::int32_t i = -1; i < 256; ++i) faults.nullStrings.insert(i);
  refhost::Session session(*module, sessionOptions(1, faults));
  expectOk(session.startup(), "Startup with every text missing");
  std::string about;
  // Neither the text nor the result is judged; the point is that the call returns without
  // crashing.
  session.about(about);
  const refhost::Result defined = session.defineParams();
  if (defined.code != fx::kErrNone) return;  // nothing to render without definitions
  // Taken after DefineParams, so the comparison below covers just the two refresh commands.
  const std::size_t handles = session.liveHandles();
  for (const fx::CommandId command :
       {fx::Command::RefreshParamUi, fx::Command::RefreshParamUiAlt}) {
    const fx::Err code = session.sendCommand(command);
    if (code != fx::kErrNone) {
      fail("command " + std::to_string(command) + " with every text missing answered " +
           std::to_string(code));
    }
  }
  if (session.liveHandles() != handles) fail("a refresh with every text missing left a handle");
  const refhost::Image output = renderOrFail(session, layer, 1, "render with every text missing");
  if (const std::string d = difference(expected, output); !d.empty()) {
    fail("with every text missing the render differs: " + d);
  }
}

}  // namespace

// Appends to the list and leaves the entries already there in place. The part of a name after the
// dot tells which service the check makes fail.
void addFaultChecks(std::vector<Check> &checks) {
  checks.push_back({"faults.copyRaster", &checkCopyRaster, 1});
  checks.push_back({"faults.getHostCallback", &checkGetHostCallback, 1});
  checks.push_back({"faults.borderPass", &checkBorderPass, 1});
  checks.push_back({"faults.iteratePixels", &checkIteratePixels, 1});
  checks.push_back({"faults.newHandle", &checkNewHandle, 1});
  checks.push_back({"faults.createStringTable", &checkCreateStringTable, 1});
  checks.push_back({"faults.addParam", &checkAddParam, 1});
  checks.push_back({"faults.suiteService", &checkSuiteService, 1});
  checks.push_back({"faults.getString", &checkGetString, 1});
}

}  // namespace fwvalidate
