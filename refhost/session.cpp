/*
 * Drives one effect module through its commands, playing the host's side of each call. Startup,
 * parameter definition, refresh, render and shutdown all go through dispatch, which resets the
 * reply and turns the outcome into a Result, and then through sendCommand, which builds the
 * parameter array and calls the module's entry point. They share one State object with the request
 * and reply records, the parameters and the flags started and paramsDefined. Refresh, parameter
 * changes and renders are refused until defineParams has succeeded, and startup is refused while
 * the session is started.
 */
#include "refhost/session.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/commands.h"
#include "host/flags.h"
#include "refhost/errors.h"
#include "refhost/host_services.h"
#include "refhost/image.h"
#include "refhost/resolution.h"
#include "refhost/session_state.h"
#include "refhost/stopwatch.h"

namespace refhost {
namespace {

// Entries of the parameter array beyond the registered ones, all null.
constexpr std::size_t kParamArraySlack = 64;
constexpr int kMaxResolutionDivisor = 64;

// The length is bounded by the buffer, so a message that fills it without a terminating zero is
// still read within its limits.
std::string replyMessage(const fx::HostReply &reply) {
  return std::string(reply.message, strnlen(reply.message, sizeof(reply.message)));
}

// Replacement text is not searched again, because the search resumes after the matched part of the
// input. The pattern must not be empty, or the position would never advance.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos;
       at = text.find(from, start)) {
    out.append(text.substr(start, at - start));
    out.append(to);
    start = at + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string plural(std::size_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

// Runs in the destructor body, while the members of State still exist.
Session::State::~State() {
  releaseAllHandles(*this);
}

Session::Session(const Module &module, SessionOptions options)
    : state_(std::make_unique<State>(module, std::move(options))) {
  installServices(*state_);
  state_->renderThreads = state_->options.threads;
  // Registers the address of the buffer inside State. State lives on the heap behind state_, so
  // that address stays the same until the destructor unregisters it.
  registerReplyMessage(state_->reply.message);
}

Session::~Session() {
  try {
    // A destructor must not let an exception out, hence the try block. The Result of this shutdown
    // is dropped.
    if (state_->started) shutdown();
  } catch (...) {
    // Out of memory while shutting down: what the module left is freed below.
  }
  unregisterReplyMessage(state_->reply.message);
}

fx::Err Session::sendCommand(std::uint32_t command) {
  State &s = *state_;
  const std::size_t registered = static_cast<std::size_t>(s.params.count());
  // Refills the whole array for every command, so no pointer from an earlier call survives. With 5
  // parameters it has 69 entries, and entries 5 to 68 are null.
  s.paramArray.assign(registered + kParamArraySlack, nullptr);
  fx::ParamDef **defs = s.params.array();
  for (std::size_t i = 0; i < registered; ++i) s.paramArray[i] = defs[i];
  s.hostNote.clear();
  fx::Err code = fx::kErrNone;
  {
    // The inner block ends this scope as soon as the module returns, before the state is updated
    // below.
    const CurrentSessionScope scope(s);
    code = s.module.entry()(command, &s.request, &s.reply, s.paramArray.data(), &s.output);
  }
  // Startup counts only when it succeeds, but Shutdown ends the session whatever code it returns,
  // so the destructor does not send it a second time after a failure.
  if (command == fx::Command::Startup && code == fx::kErrNone) {
    s.started = true;
    s.globalData = s.reply.globalData;
  } else if (command == fx::Command::Shutdown) {
    s.started = false;
    s.globalData = s.reply.globalData;
  }
  return code;
}

namespace {

// Sends a command as a host would: global data handed back in both records,
// reply flags and message cleared; the outcome as a Result.
Result dispatch(Session &session, Session::State &s, std::uint32_t command) {
  s.request.globalData = s.globalData;
  s.reply.globalData = s.globalData;
  // Read again for each command, so a fault switched on through faults() takes effect from the
  // next one.
  s.request.suites = s.options.faults.noSuiteService ? nullptr : &s.suiteService;
  s.reply.flags = 0;
  std::memset(s.reply.message, 0, sizeof(s.reply.message));
  Result result;
  result.code = session.sendCommand(command);
  // A message the module flags for display is used even on success. Without the flag, a failure
  // gets a generic text and a success stays empty.
  if ((s.reply.flags & fx::kReplyFlagShowMessage) != 0) {
    result.message = replaceAll(replyMessage(s.reply), "#{cr}", "\n");
  } else if (result.code != fx::kErrNone) {
    result.message =
        "command " + std::to_string(command) + " failed with code " + std::to_string(result.code);
  }
  // The host's own note stands alone or follows the message in brackets, so neither hides the
  // other.
  if (!s.hostNote.empty()) {
    result.message = result.message.empty() ? s.hostNote : result.message + " (" + s.hostNote + ")";
  }
  return result;
}

Result refused(fx::Err code, std::string message) {
  return Result{code, std::move(message)};
}

}  // namespace

Result Session::startup() {
  State &s = *state_;
  if (s.started) return refused(kHostErrSessionState, "the session is already started");
  if (!s.options.catalogPath.empty() && !s.catalogLoaded) {
    if (auto error = loadCatalog(s.options.catalogPath, s.catalog); !error.empty()) {
      return refused(kHostErrStringTable, error);
    }
    s.catalogLoaded = true;
  }
  Result result = dispatch(*this, s, fx::Command::Startup);
  if (!result.ok()) return result;
  const std::uint32_t expected = s.module.properties().effectVersion;
  // The module has already started at this point, so after a mismatch the session stays started
  // and the destructor still sends Shutdown.
  if (s.reply.version != expected) {
    return refused(kHostErrVersion, s.module.path() + ": Startup reports version " +
                                        std::to_string(s.reply.version) +
                                        " but the property list says " + std::to_string(expected));
  }
  return result;
}

Result Session::about(std::string &text) {
  State &s = *state_;
  Result result = dispatch(*this, s, fx::Command::About);
  // Takes the reply text whether or not the module set the display flag, and also when the command
  // failed.
  text = replaceAll(replyMessage(s.reply), "#{cr}", "\n");
  return result;
}

Result Session::shutdown() {
  State &s = *state_;
  if (!s.started) return {};
  Result result = dispatch(*this, s, fx::Command::Shutdown);
  s.paramsDefined = false;
  if (!result.ok()) return result;
  // Leftovers change only the message, not the code. One handle and two tables read "1 handle and
  // 2 string tables".
  std::string left;
  if (!s.handles.empty()) left = plural(s.handles.size(), "handle");
  if (!s.tables.empty()) {
    left += (left.empty() ? "" : " and ") + plural(s.tables.size(), "string table");
  }
  if (!left.empty()) {
    result.message = s.module.path() + ": the module left " + left + " live after Shutdown";
  }
  return result;
}

Result Session::defineParams() {
  State &s = *state_;
  // Starts from index 0 alone, so defining twice does not append a second set.
  s.params.clear();
  s.paramsDefined = false;
  s.addParamCalls = 0;
  Result result = dispatch(*this, s, fx::Command::DefineParams);
  if (!result.ok()) return result;
  // Both counts include the input layer: a module that adds 3 parameters must report 4.
  if (s.reply.numParams != s.params.count()) {
    return refused(kHostErrSessionState, "the module reports " + std::to_string(s.reply.numParams) +
                                             " parameters but registered " +
                                             std::to_string(s.params.count()));
  }
  s.paramsDefined = true;
  return result;
}

Result Session::refresh() {
  State &s = *state_;
  if (!s.paramsDefined) return refused(kHostErrSessionState, "parameters are not defined yet");
  return dispatch(*this, s, fx::Command::RefreshParamUi);
}

Result Session::prepare() {
  if (Result r = startup(); !r.ok()) return r;
  if (Result r = defineParams(); !r.ok()) return r;
  return refresh();
}

Result Session::changeParam(const std::function<std::string(ParamModel &)> &change) {
  State &s = *state_;
  if (!s.paramsDefined) return refused(kHostErrSessionState, "parameters are not defined yet");
  // The callback edits the live model. An error stops before the refresh, but edits it made before
  // returning that error are not undone here.
  if (std::string error = change(s.params); !error.empty()) {
    return refused(kHostErrBadArgument, std::move(error));
  }
  return refresh();
}

Result Session::render(const Image &input, Image &output, const RenderOptions &options) {
  if (&output == &input) {
    // Rendering a layer onto itself would read pixels the render has
    // already changed: render into a separate image, then hand it over.
    Image separate;
    Result result = render(input, separate, options);
    output = std::move(separate);
    return result;
  }
  State &s = *state_;
  if (!s.paramsDefined) return refused(kHostErrSessionState, "parameters are not defined yet");
  const int n = options.resolutionDivisor;
  if (n < 1 || n > kMaxResolutionDivisor) {
    return refused(kHostErrBadArgument, "resolution divisor " + std::to_string(n) +
                                            " is outside 1 to " +
                                            std::to_string(kMaxResolutionDivisor));
  }
  Image reduced;
  // Points at the input or at reduced, which is declared outside the branch so that it outlives
  // the Render command.
  const Image *layer = &input;
  if (n > 1) {
    reduced = downscaleBox(input, n);
    layer = &reduced;
  }
  // A render writes every output pixel (ours starts by copying the layer
  // over them), and hosts hand out buffers as they find them, so an output
  // already of the layer's size is reused as it stands: allocating and
  // faulting in a fresh 4K image per frame costs more than the copy.
  if (output.width() != layer->width() || output.height() != layer->height() ||
      output.rowBytes() != std::int64_t{layer->width()} * 4) {
    output = Image(layer->width(), layer->height());
  }

  // A proxy render sees positions in its own, smaller pixels; the values the
  // user set come back afterwards.
  struct SavedPoint {
    std::int32_t index;
    std::int32_t x;
    std::int32_t y;
  };
  std::vector<SavedPoint> saved;
  if (n > 1) {
    for (std::int32_t i = 1; i < s.params.count(); ++i) {
      fx::ParamDef &def = s.params.mutableDef(i);
      if (def.kind != fx::ParamKind::Point) continue;
      // Saved before scaling. A coordinate of 10.0 is stored as 655360; with n = 4 it becomes
      // 163840, which is 2.5. Halves round away from zero.
      saved.push_back({i, def.u.point.valueX, def.u.point.valueY});
      def.u.point.valueX =
          static_cast<std::int32_t>(std::lround(def.u.point.valueX / static_cast<double>(n)));
      def.u.point.valueY =
          static_cast<std::int32_t>(std::lround(def.u.point.valueY / static_cast<double>(n)));
    }
  }
  s.params.setLayer(layer->raster());
  s.output = output.raster();
  s.request.resolutionScaleX = fx::ResolutionScale{1, static_cast<std::uint32_t>(n)};
  // A negative thread count selects the session's own setting; 0 is passed on as it is.
  s.renderThreads = options.threads >= 0 ? options.threads : s.options.threads;

  // The services add their own times; the module's is what is left.
  s.phases = RenderPhases{};
  const StopwatchStart start = stopwatchStart();
  Result result = dispatch(*this, s, fx::Command::Render);
  const double services = s.phases.copyMs + s.phases.borderMs + s.phases.pixelsMs;
  // Times measured separately can add up to slightly more than the total, so the remainder is held
  // at zero.
  s.phases.moduleMs = std::max(0.0, msSince(start) - services);

  s.renderThreads = s.options.threads;
  s.request.resolutionScaleX = fx::ResolutionScale{1, 1};
  // Neither image is the session's: drop the views of them.
  s.params.setLayer(fx::Raster{});
  s.output = fx::Raster{};
  // Restores the saved numbers instead of multiplying back, which would lose the rounding: 5
  // halved rounds to 3 and would return as 6.
  for (const auto &p : saved) {
    fx::ParamDef &def = s.params.mutableDef(p.index);
    def.u.point.valueX = p.x;
    def.u.point.valueY = p.y;
  }
  // A failed render never shows what an earlier frame left in the buffer.
  if (!result.ok()) output.clearPixels();
  return result;
}

bool Session::started() const {
  return state_->started;
}
// Edits made through this reference do not send a refresh; changeParam does.
ParamModel &Session::params() {
  return state_->params;
}
const ParamModel &Session::params() const {
  return state_->params;
}
fx::HostRequest &Session::request() {
  return state_->request;
}
fx::HostReply &Session::reply() {
  return state_->reply;
}
// Empty again after a render, which drops its view of the output image.
fx::Raster &Session::outputRaster() {
  return state_->output;
}
Faults &Session::faults() {
  return state_->options.faults;
}
std::size_t Session::liveHandles() const {
  return state_->handles.size();
}
std::size_t Session::liveStringTables() const {
  return state_->tables.size();
}
int Session::suitesAcquired() const {
  return state_->suitesAcquired;
}
int Session::suitesReleased() const {
  return state_->suitesReleased;
}
// Reset just before Render is sent, so a render refused earlier leaves the previous figures in
// place.
const RenderPhases &Session::lastRenderPhases() const {
  return state_->phases;
}

const std::vector<std::string> &Session::callLog() const {
  return state_->callLog;
}
void Session::clearCallLog() {
  state_->callLog.clear();
}

}  // namespace refhost
