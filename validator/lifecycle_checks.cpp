// Lifecycle: repeated and renewed Startup, every command outside the
// Startup..Shutdown span, ignored command numbers, balanced resources.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/flags.h"
#include "host/records.h"
#include "validator/check_list.h"
#include "validator/host_driver.h"

namespace fwvalidate {
namespace {

// Takes a loaded module through Startup, commands, Shutdown and renewed Startup, and fails when it
// keeps resources, writes where it may not, or answers differently from a normally started
// session. Two of the checks share one path: makeReference records what a started session gives,
// then runProbe sends a single command without global data and compares the outcome with that
// record. The others drive sessions directly, down to calling the module's entry function with
// null records. In several checks context.level sets the number of rounds, and context.seed makes
// the random parts repeatable. addLifecycleChecks hands all of them to the caller's list.
constexpr std::int32_t kLayerWidth = 40;
constexpr std::int32_t kLayerHeight = 30;

// Reply fields by offset, for the fields a command may write.
constexpr ByteRange kReplyGlobalData{0x28, 0x30};
// These ranges are half-open byte offsets into fx::HostReply, so they must follow any change to
// that record's layout. 0x30 to 0x34 covers the four bytes 0x30..0x33.
constexpr ByteRange kReplyNumParams{0x30, 0x34};
constexpr ByteRange kReplyFlags{0x60, 0x64};
constexpr ByteRange kReplyMessage{0x64, 0x64 + fx::kMessageCapacity};

// Runs Startup and Shutdown in pairs and looks for leftovers after each pair, so a leak is
// reported in the round that caused it. At level 1 there are ten rounds on five sessions: rounds 1
// and 2 share the first session, 3 and 4 the second, and so on.
void checkRepeatedStartup(const CheckContext &context) {
  auto module = loadModule(context);
  const int rounds = 10 * context.level;
  std::unique_ptr<refhost::Session> session;
  for (int round = 0; round < rounds; ++round) {
    // Every other round reuses the session, so the same records see a
    // second Startup after a Shutdown.
    if (round % 2 == 0) {
      // The old session is destroyed before its successor is built; assigning alone would
      // construct the new one while the old one still exists. The module is declared ahead of the
      // session, so it outlives whichever session is last.
      session.reset();
      session = std::make_unique<refhost::Session>(*module, sessionOptions());
    }
    const std::string at = "round " + std::to_string(round + 1);
    expectOk(session->startup(), at + ": Startup");
    expectOk(session->shutdown(), at + ": Shutdown");
    if (const std::string left = leftovers(*session); !left.empty()) {
      fail(at + ": after Shutdown the module left " + left);
    }
    // A separate test from the leftovers: the handle may be properly disposed while the reply
    // still points at it, and a later Startup on these same records would then begin with a stale
    // handle.
    if (session->reply().globalData != nullptr) {
      fail(at + ": Shutdown left the disposed global data handle in the reply");
    }
  }
}

// Renders the same layer before and after a Shutdown and second Startup in one session. Parameters
// stay at their registered values, so any pixel difference comes from the restart and not from the
// input.
void checkRestart(const CheckContext &context) {
  auto module = loadModule(context);
  refhost::Session session(*module, sessionOptions());
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  prepare(session);
  const std::int32_t count = session.params().count();
  const refhost::Image first = renderOrFail(session, layer, 1, "render before the restart");
  if (const refhost::Result r = session.shutdown(); r.code != fx::kErrNone) {
    fail("Shutdown answered code " + std::to_string(r.code));
  }
  expectOk(session.startup(), "the second Startup");
  expectOk(session.defineParams(), "DefineParams after the second Startup");
  expectOk(session.refresh(), "refresh after the second Startup");
  // count() includes the input layer at index 0, so the message subtracts one: a count of 6 is
  // reported as 5 parameters.
  if (session.params().count() != count) {
    fail("the second DefineParams registered " + std::to_string(session.params().count() - 1) +
         " parameters, the first " + std::to_string(count - 1));
  }
  std::string about;
  expectOk(session.about(about), "About after the second Startup");
  const refhost::Image second = renderOrFail(session, layer, 1, "render after the restart");
  if (const std::string d = difference(first, second); !d.empty()) {
    fail("the render after a restart differs: " + d);
  }
}

// Values that move the controls a refresh manages away from their
// registered state: every popup at its last choice, every checkbox on.
Values probeValues(const refhost::ParamModel &params) {
  Values values = defaultValues(params);
  for (ParamValue &v : values) {
    const fx::ParamDef &def = params.def(v.index);
    // Choices are numbered from 1, so the count is also the number of the last choice: a popup
    // with 3 choices is set to 3. One with no choices keeps its default.
    if (def.kind == fx::Popup && def.u.popup.choiceCount >= 1) v.x = def.u.popup.choiceCount;
    if (def.kind == fx::Checkbox) v.x = 1;
  }
  return values;
}

// What a well-started session answers, for the probes to compare with.
struct Reference {
  // Members are destroyed in reverse order, so keeping the module first means it goes away after
  // the session that uses it.
  std::unique_ptr<refhost::Module> module;
  std::unique_ptr<refhost::Session> session;
  refhost::ParamModel registered;  // the definitions as DefineParams left them
  Values values;
  refhost::Image layer;
  refhost::Image rendered;
  std::vector<bool> enabled;  // after a refresh with `values`
};

// Builds the started session that the probes are measured against. The order matters: definitions
// are copied before any value is applied, the control states are read after the refresh that
// applyValues sends, and the render comes last, with those same values in place.
std::unique_ptr<Reference> makeReference(const CheckContext &context) {
  auto ref = std::make_unique<Reference>();
  ref->module = loadModule(context);
  ref->session = std::make_unique<refhost::Session>(*ref->module, sessionOptions());
  refhost::Session &s = *ref->session;
  expectOk(s.startup(), "Startup");
  expectOk(s.defineParams(), "DefineParams");
  // Taken before applyValues, because the refresh may change control states. Copied later, the
  // probes would start from controls already in the expected state, and a refresh that did nothing
  // would pass.
  copyDefinitions(s.params(), ref->registered);
  ref->values = probeValues(s.params());
  applyValues(s, ref->values);
  ref->enabled = enabledStates(s.params());
  ref->layer = testLayer(kLayerWidth, kLayerHeight);
  ref->rendered = renderOrFail(s, ref->layer, 1, "reference render");
  return ref;
}

// One command to send and the byte ranges of the reply it may write. An empty list means the reply
// has to come back unchanged, as for Render.
struct Probe {
  fx::CommandId command;
  const char *name;
  std::vector<ByteRange> replyMayChange;
};

// Startup is absent because the probes test commands in a session without global data, and Startup
// is what ends that condition. A new command needs an entry here to be covered by both the
// before-Startup and after-Shutdown checks.
std::vector<Probe> probes() {
  return {
      {fx::Command::About, "About", {kReplyMessage}},
      {fx::Command::Shutdown, "Shutdown", {kReplyGlobalData}},
      {fx::Command::DefineParams, "DefineParams", {kReplyNumParams}},
      {fx::Command::Render, "Render", {}},
      {fx::Command::RefreshParamUi, "RefreshParamUi", {kReplyFlags, kReplyMessage}},
      {fx::Command::RefreshParamUiAlt, "RefreshParamUiAlt", {kReplyFlags, kReplyMessage}},
  };
}

// Sends one command to a session that holds no global data and checks that
// it wrote only what it may, left nothing behind, and (for a render and a
// refresh) did its work.
void runProbe(const Reference &ref, refhost::Session &session, const Probe &probe,
              const std::string &when) {
  // The records are first brought to a known state: reference definitions, the reference's values,
  // and no global data. Setting the values raw sends no refresh, so the module gets no call before
  // the probe itself.
  const std::string at = probe.name + std::string(" ") + when;
  copyDefinitions(ref.registered, session.params());
  setValuesRaw(session.params(), ref.values);
  fx::HostRequest &request = session.request();
  fx::HostReply &reply = session.reply();
  // Both handles are cleared before fillReply, which keeps the reply's handle as it finds it. The
  // null therefore survives the fill pattern.
  request.globalData = nullptr;
  reply.globalData = nullptr;
  fillReply(reply);

  // The snapshots come after all preparation and directly before the command, so a difference
  // found later is due to the command and not to the setup above.
  const auto requestBefore = bytesOf(&request, sizeof(request));
  const auto replyBefore = bytesOf(&reply, sizeof(reply));
  const auto paramsBefore = paramBytes(session.params());
  const std::size_t handles = session.liveHandles();
  const std::size_t tables = session.liveStringTables();

  fx::Err code = fx::kErrNone;
  refhost::Image output(ref.layer.width(), ref.layer.height());
  // A render needs a layer and an output raster, which renderRaw supplies; the other commands go
  // out with the records as they stand.
  if (probe.command == fx::Command::Render) {
    code = renderRaw(session, ref.layer, output);
  } else {
    code = session.sendCommand(probe.command);
  }

  if (auto d = changedOutside(requestBefore, bytesOf(&request, sizeof(request)), {}); !d.empty()) {
    fail(at + " wrote into the request: " + d);
  }
  if (auto d = changedOutside(replyBefore, bytesOf(&reply, sizeof(reply)), probe.replyMayChange);
      !d.empty()) {
    fail(at + " wrote a reply field it does not own: " + d);
  }
  // DefineParams is exempt since writing definitions is its job. For the remaining commands the
  // definitions must stay as they were, apart from the control states a refresh may change.
  if (probe.command != fx::Command::DefineParams) {
    // The control state is the host's to change when a refresh asks it to.
    std::vector<ByteRange> controlStates;
    const bool refresh = probe.command == fx::Command::RefreshParamUi ||
                         probe.command == fx::Command::RefreshParamUiAlt;
    // The snapshot holds registered parameters only, so position k in it is parameter k + 1 and
    // the layer at index 0 has no place. With count() at 4, k runs over 0, 1 and 2, and each pass
    // allows the four uiFlags bytes of one definition. For commands other than a refresh the list
    // stays empty.
    for (std::size_t k = 0; refresh && k + 1 < static_cast<std::size_t>(session.params().count());
         ++k) {
      const std::size_t field = k * sizeof(fx::ParamDef) + offsetof(fx::ParamDef, uiFlags);
      controlStates.push_back({field, field + sizeof(std::uint32_t)});
    }
    if (auto d = changedOutside(paramsBefore, paramBytes(session.params()), controlStates);
        !d.empty()) {
      fail(at + " wrote into the host's parameter definitions: " + d);
    }
  }
  // Compared with the counts from just before the command, not with zero, so the probe answers
  // only for what it changed itself.
  if (session.liveHandles() != handles || session.liveStringTables() != tables) {
    fail(at + " left " + std::to_string(session.liveHandles() - handles) + " handle(s) and " +
         std::to_string(session.liveStringTables() - tables) + " string table(s) behind");
  }
  if (session.suitesReleased() < session.suitesAcquired()) fail(at + " kept a suite");

  if (probe.command == fx::Command::Render) {
    // Only the render and the two refreshes have their code checked. About, Shutdown and
    // DefineParams may answer with an error here, as long as the checks above hold.
    if (code != fx::kErrNone) {
      fail(at + " answered code " + std::to_string(code) + "; a render needs no global data");
    }
    if (auto d = difference(ref.rendered, output); !d.empty()) {
      fail(at + " rendered other pixels than a started session: " + d);
    }
  }
  if (probe.command == fx::Command::RefreshParamUi ||
      probe.command == fx::Command::RefreshParamUiAlt) {
    if (code != fx::kErrNone) fail(at + " answered code " + std::to_string(code) + ", not 0");
    // Both sides started from the same definitions and values, so the enabled states must agree
    // parameter by parameter. The values from probeValues were chosen to make a refresh have
    // something to change.
    if (enabledStates(session.params()) != ref.enabled) {
      fail(at + " did not bring the controls to the state a started session's refresh gives");
    }
  }
}

// Each probe gets a new session, so its records carry nothing over from the previous probe, while
// the module stays the one the reference session uses. The Startup and DefineParams that follow
// show that the early command did not spoil the module for normal use.
void checkBeforeStartup(const CheckContext &context) {
  const auto ref = makeReference(context);
  for (const Probe &probe : probes()) {
    refhost::Session session(*ref->module, sessionOptions());
    runProbe(*ref, session, probe, "before Startup");
    // The module must still start normally afterwards.
    expectOk(session.startup(), std::string("Startup after ") + probe.name + " before Startup");
    expectOk(session.defineParams(),
             std::string("DefineParams after ") + probe.name + " before Startup");
  }
}

// Differs from the check before Startup in that the session has been through a full start, refresh
// and Shutdown, so the module may still hold state from it. A probe that relied on such state
// would show here.
void checkAfterShutdown(const CheckContext &context) {
  const auto ref = makeReference(context);
  for (const Probe &probe : probes()) {
    refhost::Session session(*ref->module, sessionOptions());
    prepare(session);
    if (const refhost::Result r = session.shutdown(); r.code != fx::kErrNone) {
      fail("Shutdown answered code " + std::to_string(r.code));
    }
    runProbe(*ref, session, probe, "after Shutdown");
    expectOk(session.startup(), std::string("Startup after ") + probe.name + " after Shutdown");
  }
}

// Lists the commands the module acts on. ignoredCommands uses it to filter random numbers, so a
// command added to the module must be added here, or a random draw could send it as one to be
// ignored.
bool handled(std::uint32_t command) {
  switch (command) {
    case fx::Command::About:
    case fx::Command::Startup:
    case fx::Command::Shutdown:
    case fx::Command::DefineParams:
    case fx::Command::Render:
    case fx::Command::RefreshParamUi:
    case fx::Command::RefreshParamUiAlt:
      return true;
    default:
      return false;
  }
}

std::vector<std::uint32_t> ignoredCommands(const CheckContext &context) {
  // This fixed list is not passed through handled(), so it must be kept free of handled commands
  // by hand. It mixes small numbers with the edges of the signed and unsigned 32-bit ranges, such
  // as 0x7FFFFFFF and 0x80000000.
  std::vector<std::uint32_t> commands = {
      2,  5,  6,   7,    8,          9,          10,         12,         15,        16,
      17, 32, 255, 1000, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
  // The stream depends on the seed and this name, so a failing command number comes back when the
  // check runs again with the same seed and level. Level 1 draws four numbers, and any that are
  // handled are dropped and not replaced.
  Random random(context.seed, "lifecycle.ignored-commands");
  for (int i = 0; i < 4 * context.level; ++i) {
    const auto command = static_cast<std::uint32_t>(random.next());
    if (!handled(command)) commands.push_back(command);
  }
  return commands;
}

// Sends every ignored command with all records in place and requires that
// nothing at all changes and no host service is called.
void sendIgnored(refhost::Session &session, const refhost::Image &layer,
                 const std::vector<std::uint32_t> &commands, const std::string &when) {
  // testLayer gives the same picture for the same size, so output and outputBefore start equal
  // without a copy. The picture is not blank, so a command that merely clears the output is
  // noticed too.
  refhost::Image output = testLayer(layer.width(), layer.height());
  const refhost::Image outputBefore = testLayer(layer.width(), layer.height());
  session.params().setLayer(layer.raster());
  session.outputRaster() = output.raster();
  for (const std::uint32_t command : commands) {
    // A command that stores the byte 0xA5 would go unseen against the first fill, but changes the
    // second one from 0x5A.
    for (const std::uint8_t pattern : {std::uint8_t{0xA5}, std::uint8_t{0x5A}}) {
      const std::string at = "command " + std::to_string(command) + " " + when;
      fillReply(session.reply(), pattern);
      const auto requestBefore = bytesOf(&session.request(), sizeof(fx::HostRequest));
      const auto replyBefore = bytesOf(&session.reply(), sizeof(fx::HostReply));
      const auto paramsBefore = paramBytes(session.params());
      // Emptied right before the command, so whatever the log holds afterwards was called by this
      // command. The code the command returns is not examined.
      session.clearCallLog();
      session.sendCommand(command);
      if (auto d = changedOutside(requestBefore,
                                  bytesOf(&session.request(), sizeof(fx::HostRequest)), {});
          !d.empty()) {
        fail(at + " changed the request: " + d);
      }
      if (auto d =
              changedOutside(replyBefore, bytesOf(&session.reply(), sizeof(fx::HostReply)), {});
          !d.empty()) {
        fail(at + " changed the reply: " + d);
      }
      if (auto d = changedOutside(paramsBefore, paramBytes(session.params()), {}); !d.empty()) {
        fail(at + " changed a parameter definition: " + d);
      }
      if (auto d = difference(outputBefore, output); !d.empty()) {
        fail(at + " changed the output raster: " + d);
      }
      if (!session.callLog().empty()) fail(at + " called " + session.callLog().front());
    }
  }
  // The session outlives this function but output does not, so the rasters are taken out again
  // before its pixels are freed.
  session.params().setLayer(fx::Raster{});
  session.outputRaster() = fx::Raster{};
}

void checkIgnoredCommands(const CheckContext &context) {
  auto module = loadModule(context);
  const std::vector<std::uint32_t> commands = ignoredCommands(context);
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);

  refhost::Session started(*module, sessionOptions());
  prepare(started);
  sendIgnored(started, layer, commands, "after Startup");

  // Before Startup, with the definitions a started session registered.
  refhost::Session fresh(*module, sessionOptions());
  // A session that has not started has no definitions of its own. With the copied ones, the
  // unchanged-definitions test has real bytes to compare.
  copyDefinitions(started.params(), fresh.params());
  sendIgnored(fresh, layer, commands, "before Startup");
}

void checkBalanced(const CheckContext &context) {
  auto module = loadModule(context);
  refhost::Session session(*module, sessionOptions());
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  expectOk(session.startup(), "Startup");
  // The baseline is taken after Startup because the module may hold resources, such as its global
  // data, until Shutdown. Later commands must return to exactly these counts.
  const std::size_t handles = session.liveHandles();
  const std::size_t tables = session.liveStringTables();
  auto expectBalanced = [&](const std::string &after) {
    if (session.liveHandles() != handles) {
      fail(after + " left " + std::to_string(session.liveHandles()) + " live handle(s), " +
           std::to_string(handles) + " after Startup: a handle made and not disposed");
    }
    if (session.liveStringTables() != tables) {
      fail(after + " changed the live string tables from " + std::to_string(tables) + " to " +
           std::to_string(session.liveStringTables()));
    }
    // Suites have no baseline: the two totals must be equal after each step, so a suite acquired
    // during Startup and held on to fails at the first call.
    if (session.suitesAcquired() != session.suitesReleased()) {
      fail(after + ": " + std::to_string(session.suitesAcquired()) + " suite(s) acquired, " +
           std::to_string(session.suitesReleased()) + " released");
    }
  };
  expectOk(session.defineParams(), "DefineParams");
  expectBalanced("DefineParams");
  expectOk(session.refresh(), "refresh");
  expectBalanced("refresh");
  // The picture is discarded; this check is about what the render leaves behind.
  renderOrFail(session, layer, 1, "render");
  expectBalanced("render");
  std::string about;
  expectOk(session.about(about), "About");
  expectBalanced("About");
  Random random(context.seed, "lifecycle.balanced");
  // Random values lead the module through other branches of its refresh and render than the
  // defaults do. The balance is tested after each of the two, so the message tells which one
  // leaked and with which values.
  for (int i = 0; i < 2 * context.level; ++i) {
    const Values values = randomValues(session.params(), random, layer.width(), layer.height());
    applyValues(session, values);
    expectBalanced("refresh with " + describe(session.params(), values));
    renderOrFail(session, layer, 1, "render");
    expectBalanced("render with " + describe(session.params(), values));
  }
  // Sent while the session is still started, to show that registering again does not add handles
  // or string tables to those of the first time.
  expectOk(session.defineParams(), "a second DefineParams");
  expectBalanced("a second DefineParams");
  if (const refhost::Result r = session.shutdown(); r.code != fx::kErrNone) {
    fail("Shutdown answered code " + std::to_string(r.code));
  }
  if (const std::string left = leftovers(session); !left.empty()) {
    fail("after Shutdown the module left " + left);
  }
}

// Every handled command with each record it takes null in turn, and a render
// and refresh with each parameter entry null: no crash, and the session
// works as before afterwards.
void checkNullRecords(const CheckContext &context) {
  auto module = loadModule(context);
  refhost::Session session(*module, sessionOptions());
  prepare(session);
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  const refhost::Image before = renderOrFail(session, layer, 1, "render before the null records");
  refhost::Image output(layer.width(), layer.height());
  session.params().setLayer(layer.raster());
  const std::int32_t count = session.params().count();
  // Copies the pointers, not the definitions, so each call below can null an entry in its own
  // array while the session's array stays intact.
  std::vector<fx::ParamDef *> entries(session.params().array(), session.params().array() + count);
  // The entry function is called directly, because the session's own calls pass its records and
  // leave no way to send a null one.
  const fx::EffectMainFn entry = module->entry();
  fx::HostRequest *request = &session.request();
  fx::HostReply *reply = &session.reply();
  fx::Raster raster = output.raster();
  const fx::CommandId commands[] = {
      fx::Command::About,          fx::Command::DefineParams,      fx::Command::Render,
      fx::Command::RefreshParamUi, fx::Command::RefreshParamUiAlt, fx::Command::Startup,
      fx::Command::Shutdown};
  // The request's global data as the session holds it, restored after each
  // call so that no call sees what an earlier one may have left.
  const fx::Handle globalData = request->globalData;
  for (const fx::CommandId command : commands) {
    // missing picks the record to leave out: 0 the request, 1 the reply, 2 the parameter array, 3
    // the output raster. Seven commands with four cases make 28 calls. Their codes are ignored;
    // the calls only have to return.
    for (int missing = 0; missing < 4; ++missing) {
      std::vector<fx::ParamDef *> array = entries;
      fx::Raster out = raster;
      request->globalData = globalData;
      reply->globalData = globalData;
      entry(command, missing == 0 ? nullptr : request, missing == 1 ? nullptr : reply,
            missing == 2 ? nullptr : array.data(), missing == 3 ? nullptr : &out);
    }
  }
  for (const fx::CommandId command :
       {fx::Command::Render, fx::Command::RefreshParamUi, fx::Command::RefreshParamUiAlt}) {
    // Starts at 0, so the layer's entry is left out once as well. With a count of 6, each of the
    // three commands is sent six times, each time with one null entry.
    for (std::int32_t i = 0; i < count; ++i) {
      std::vector<fx::ParamDef *> array = entries;
      array[static_cast<std::size_t>(i)] = nullptr;
      fx::Raster out = raster;
      request->globalData = globalData;
      reply->globalData = globalData;
      entry(command, request, reply, array.data(), &out);
    }
  }
  // Inside the loops the handles are set before a call, so the last call needs this extra restore
  // before the session is used again.
  request->globalData = globalData;
  reply->globalData = globalData;
  session.params().setLayer(fx::Raster{});
  const refhost::Image after = renderOrFail(session, layer, 1, "render after the null records");
  if (const std::string d = difference(before, after); !d.empty()) {
    fail("after the commands with null records a render differs: " + d);
  }
}

}  // namespace

// Appends to the list and leaves earlier entries alone. Where a check draws random numbers, its
// stream has the same name as the check here.
void addLifecycleChecks(std::vector<Check> &checks) {
  checks.push_back({"lifecycle.repeated-startup", &checkRepeatedStartup, 1});
  checks.push_back({"lifecycle.restart", &checkRestart, 1});
  checks.push_back({"lifecycle.before-startup", &checkBeforeStartup, 1});
  checks.push_back({"lifecycle.after-shutdown", &checkAfterShutdown, 1});
  checks.push_back({"lifecycle.ignored-commands", &checkIgnoredCommands, 1});
  checks.push_back({"lifecycle.balanced", &checkBalanced, 1});
  checks.push_back({"lifecycle.null-records", &checkNullRecords, 1});
}

}  // namespace fwvalidate
