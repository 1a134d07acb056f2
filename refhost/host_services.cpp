#include "refhost/host_services.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "host/flags.h"
#include "refhost/border_pass.h"
#include "refhost/copy_raster.h"
#include "refhost/errors.h"
#include "refhost/format_text.h"
#include "refhost/pixel_iterator.h"
#include "refhost/session_state.h"
#include "refhost/stopwatch.h"

namespace refhost {
namespace {

// A module asking for more than this in one handle is answered "no memory".
constexpr std::uint64_t kMaxHandleSize = 1ull << 30;

// One pointer per thread: a thread that has opened no scope sees null here, even while another
// thread is inside a session.
thread_local Session::State *tCurrent = nullptr;

// Holds the start addresses of live message buffers. The set is ordered by address, which is what
// lets textCapacityAt find the buffer around a pointer.
struct ReplyRegistry {
  std::mutex mutex;
  std::set<const char *> messages;
};

ReplyRegistry &replyRegistry() {
  // Built on first use, so it is ready however early another static object registers a message.
  static ReplyRegistry registry;
  return registry;
}

// Appending can throw, so the services call this inside their guard. They log before checking
// arguments, so refused calls show up in the log too.
void log(const std::string &entry) {
  if (tCurrent != nullptr && tCurrent->options.logCalls) tCurrent->callLog.push_back(entry);
}

// No exception may cross back into the module: a service that runs out of
// memory (or meets any other exception) answers as a failure instead.
template <typename R, typename Body>
R guarded(R fallback, Body &&body) noexcept {
  // Whatever the body changed before it threw stays changed; only the answer is replaced by the
  // fallback.
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// For services that return nothing: the exception is swallowed and the caller gets no sign of it.
template <typename Body>
void guarded(Body &&body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Runs a service's work and adds its wall time to one of the render's
// phases.
template <typename Work>
fx::Err timedInto(double &ms, Work &&work) {
  const StopwatchStart start = stopwatchStart();
  const fx::Err err = work();
  ms += msSince(start);
  return err;
}

// The current session when `effectRef` is its reference, else null.
Session::State *sessionFor(const void *effectRef) {
  // The reference is only compared, not dereferenced, so a stale or foreign pointer gives null
  // instead of a bad read.
  return (tCurrent != nullptr && effectRef == tCurrent) ? tCurrent : nullptr;
}

// The same test for services that are handed the request: it must be the session's own object, and
// a copy of it is refused.
Session::State *sessionFor(const fx::HostRequest *request) {
  return (tCurrent != nullptr && request == &tCurrent->request) ? tCurrent : nullptr;
}

// ---------------------------------------------------------------- request slots

fx::Err addParam(void *effectRef, std::int32_t index, const fx::ParamDef *def) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log("addParam(" + std::to_string(index) + ")");
    Session::State *s = sessionFor(effectRef);
    if (s == nullptr || def == nullptr) return kHostErrBadArgument;
    // Counted before the fault test, which makes addParamFailAt 1-based: with 2, the first call
    // passes and the second fails. Calls refused above for a bad reference or null definition do
    // not count.
    ++s->addParamCalls;
    if (s->options.faults.addParamFailAt != 0 &&
        s->addParamCalls == s->options.faults.addParamFailAt) {
      return s->options.faults.addParamCode;
    }
    // -1 asks for the next index; naming that index explicitly is the same.
    if (index != -1 && index != s->params.count()) return kHostErrParamIndex;
    return s->params.add(*def);
  });
}

fx::Err createStringTable(void **tableRef, std::int32_t tag) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log("createStringTable(" + std::to_string(tag) + ")");
    Session::State *s = tCurrent;
    if (s == nullptr || tableRef == nullptr) return kHostErrBadArgument;
    // The slot works both ways: on entry it holds the descriptor's address, on return the table's
    // reference. It has to be read before it is cleared.
    const auto *descriptor = static_cast<const fx::StringTableDescriptor *>(*tableRef);
    // Null until a table exists, so no failure below leaves the descriptor's
    // address where the module expects a reference.
    *tableRef = nullptr;
    const Faults &faults = s->options.faults;
    // With createStringTableLeavesRef set, the fault does not stop here: a real table is built and
    // stored, and the code is returned at the end.
    if (faults.createStringTableCode != 0 && !faults.createStringTableLeavesRef) {
      return faults.createStringTableCode;
    }
    std::string error;
    auto table = StringTable::fromDescriptor(descriptor, s->catalog, error);
    if (!table) {
      // The module sees only an error code; the reason for the refusal is kept for the host.
      s->hostNote = error;
      return kHostErrStringTable;
    }
    // The reference is the table's own address, and also the key by which getString and
    // disposeStringTable find it.
    void *ref = table.get();
    s->tables.emplace(ref, std::move(table));
    *tableRef = ref;
    return faults.createStringTableCode;  // 0, or the fault with a live table left behind
  });
}

// The table is looked up by address, so a disposed or unknown reference answers null. The last two
// arguments are ignored.
const char *getString(void *table, std::int32_t index, std::int32_t, std::int32_t) noexcept {
  return guarded(static_cast<const char *>(nullptr), [&]() -> const char * {
    log("getString(" + std::to_string(index) + ")");
    Session::State *s = tCurrent;
    if (s == nullptr) return nullptr;
    const auto found = s->tables.find(table);
    if (found == s->tables.end()) return nullptr;
    if (s->options.faults.nullStrings.count(index) != 0) return nullptr;
    return found->second->text(index);
  });
}

fx::Err disposeStringTable(void **tableRef) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log("disposeStringTable");
    Session::State *s = tCurrent;
    if (s == nullptr || tableRef == nullptr) return kHostErrBadArgument;
    // Disposing null succeeds, so a second call through the same variable, cleared below, is no
    // error.
    if (*tableRef == nullptr) return fx::kErrNone;
    const auto found = s->tables.find(*tableRef);
    if (found == s->tables.end()) return kHostErrBadArgument;
    // The table is retired, not destroyed. Its reference stops working, but while the retired
    // object lives its address cannot be reused, so an old reference cannot match a newer table.
    s->retiredTables.push_back(std::move(found->second));
    s->tables.erase(found);
    *tableRef = nullptr;
    return fx::kErrNone;
  });
}

// ------------------------------------------------------------------ utils table

fx::Err copyRaster(void *effectRef, const fx::Raster *src, fx::Raster *dst, const void *srcRect,
                   const void *dstRect) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log("copyRaster");
    Session::State *s = sessionFor(effectRef);
    if (s == nullptr) return kHostErrBadArgument;
    if (s->options.faults.copyRasterCode != 0) return s->options.faults.copyRasterCode;
    // Only whole-raster copies are offered.
    if (src == nullptr || dst == nullptr || srcRect != nullptr || dstRect != nullptr) {
      return kHostErrBadArgument;
    }
    return timedInto(s->phases.copyMs,
                     [&] { return copyRasterPixels(*src, *dst, s->renderThreads); });
  });
}

fx::Err iteratePixels(fx::HostRequest *request, std::int32_t progressBase, std::int32_t progressEnd,
                      const fx::Raster *src, const void *area, void *refcon,
                      fx::PixelRoutine routine, fx::Raster *dst) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log("iteratePixels(" + std::to_string(progressBase) + "," + std::to_string(progressEnd) + ")");
    Session::State *s = sessionFor(request);
    if (s == nullptr) return kHostErrBadArgument;
    if (s->options.faults.iteratePixelsCode != 0) return s->options.faults.iteratePixelsCode;
    if (src == nullptr || dst == nullptr || area != nullptr) return kHostErrBadArgument;
    IterateOptions options;
    options.threads = s->renderThreads;
    return timedInto(s->phases.pixelsMs,
                     [&] { return iteratePixelsImpl(*src, *dst, refcon, routine, options); });
  });
}

fx::Handle newHandle(std::uint64_t size) noexcept {
  return guarded(static_cast<fx::Handle>(nullptr), [&]() -> fx::Handle {
    log("newHandle(" + std::to_string(size) + ")");
    Session::State *s = tCurrent;
    // A request of exactly 2^30 bytes still passes; one byte more is refused.
    if (s == nullptr || s->options.faults.newHandleReturnsNull || size > kMaxHandleSize) {
      return nullptr;
    }
    auto box = std::make_unique<HandleBox>(static_cast<std::size_t>(size));
    if (box->block == nullptr) return nullptr;
    // A handle is the address of the box's block pointer. The box stays put on the heap when its
    // owner moves into the map, so that address remains valid.
    fx::Handle handle = &box->block;
    s->handles.emplace(handle, std::move(box));
    return handle;
  });
}

void disposeHandle(fx::Handle handle) noexcept {
  guarded([&] {
    Session::State *s = tCurrent;
    const bool known = s != nullptr && s->handles.count(handle) != 0;
    // Logging comes before the erase: if it throws, the handle stays in the map until a later
    // dispose or releaseAllHandles. Null is logged as an ordinary call but frees nothing.
    log(known || handle == nullptr ? "disposeHandle" : "disposeHandle(unknown)");
    // A handle this session did not hand out is left alone rather than freed.
    if (!known) return;
    s->handles.erase(handle);
  });
}

fx::Err borderPass(fx::HostRequest *request, fx::HostReply *, double radius,
                   fx::BorderProgress *progress, std::int32_t mode, fx::Raster *output) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log("borderPass(" + std::to_string(mode) + ")");
    Session::State *s = sessionFor(request);
    if (s == nullptr) return kHostErrBadArgument;
    if (s->options.faults.borderPassCode != 0) return s->options.faults.borderPassCode;
    if (output == nullptr) return kHostErrBadArgument;
    return timedInto(s->phases.borderMs, [&] {
      return runBorderPassImpl(*output, radius, mode, progress, s->renderThreads);
    });
  });
}

fx::Err getHostCallback(void *effectRef, std::int32_t setting, std::int32_t id, std::int32_t flags,
                        void **slot) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log("getHostCallback(" + std::to_string(setting) + "," + std::to_string(id) + "," +
        std::to_string(flags) + ")");
    Session::State *s = sessionFor(effectRef);
    if (s == nullptr || slot == nullptr) return kHostErrBadArgument;
    if (s->options.faults.getHostCallbackCode != 0) return s->options.faults.getHostCallbackCode;
    // One callback is on offer, and both id and flags must match. The setting is only logged. On a
    // refusal the slot is not written.
    if (id != fx::kBorderPassCallbackId || flags != fx::kBorderPassCallbackFlags) {
      return kHostErrUnknownCallback;
    }
    // The slot receives a function address through a void *, as the interface has it.
    fx::BorderPassFn fn = &borderPass;
    // The bytes are copied rather than cast, so the two pointer sizes must agree or the copy would
    // overrun or only partly fill the slot.
    static_assert(sizeof(fn) == sizeof(void *));
    std::memcpy(slot, &fn, sizeof(fn));
    return fx::kErrNone;
  });
}

// Needs no current session; the room comes from the buffer's address alone.
std::int32_t formatText(char *buffer, const char *format, ...) noexcept {
  va_list args;
  va_start(args, format);
  const std::int32_t written = guarded(0, [&] {
    log("formatText");
    return formatTextV(buffer, textCapacityAt(buffer), format, args);
  });
  // Placed outside the guarded body so that it runs even when the body threw.
  va_end(args);
  return written;
}

char *copyText(char *dst, const char *src) noexcept {
  return guarded(dst, [&] {
    log("copyText");
    return copyTextBounded(dst, textCapacityAt(dst), src);
  });
}

// ---------------------------------------------------------------- suites

fx::Err updateParamUi(void *effectRef, std::int32_t index, const fx::ParamDef *def) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log("updateParamUi(" + std::to_string(index) + ")");
    Session::State *s = sessionFor(effectRef);
    if (s == nullptr || def == nullptr) return kHostErrBadArgument;
    // Index 0 is refused even if the parameter table contains it.
    if (index <= 0 || !s->params.contains(index)) return kHostErrParamIndex;
    s->params.updateUi(index, *def);
    return fx::kErrNone;
  });
}

// One constant table serves all sessions, so releasing the suite has nothing to free.
constexpr fx::ParamUtilsSuite kParamUtilsSuite = {&updateParamUi};

bool isParamUtilsSuite(const char *name, std::int32_t version) {
  return name != nullptr && std::strcmp(name, fx::kParamUtilsSuiteName) == 0 &&
         version == fx::kParamUtilsSuiteVersion;
}

fx::Err acquireSuite(const char *name, std::int32_t version, const void **suite) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log(std::string("acquireSuite(") + (name != nullptr ? name : "null") + "," +
        std::to_string(version) + ")");
    if (suite == nullptr) return kHostErrBadArgument;
    Session::State *s = tCurrent;
    if (s == nullptr || s->options.faults.acquireSuiteLeavesNull ||
        !isParamUtilsSuite(name, version)) {
      // The caller's pointer is not written on this path and keeps the value it had.
      return kHostErrNoSuite;
    }
    *suite = &kParamUtilsSuite;
    ++s->suitesAcquired;
    return fx::kErrNone;
  });
}

fx::Err releaseSuite(const char *name, std::int32_t version) noexcept {
  return guarded(kHostErrOutOfMemory, [&]() -> fx::Err {
    log(std::string("releaseSuite(") + (name != nullptr ? name : "null") + "," +
        std::to_string(version) + ")");
    // Counted whatever the name or version, whereas suitesAcquired grows only when a suite was
    // granted.
    if (tCurrent != nullptr) ++tCurrent->suitesReleased;
    return isParamUtilsSuite(name, version) ? fx::kErrNone : kHostErrNoSuite;
  });
}

}  // namespace

// Stores pointers into the state itself, so the state must not move or be destroyed while a module
// can use them. noSuiteService is read here, so changing it later takes effect only on the next
// install.
void installServices(Session::State &state) {
  state.utils.copyRaster = &copyRaster;
  state.utils.iteratePixels = &iteratePixels;
  state.utils.newHandle = &newHandle;
  state.utils.disposeHandle = &disposeHandle;
  state.utils.getHostCallback = &getHostCallback;
  state.utils.formatText = &formatText;
  state.utils.copyText = &copyText;
  state.suiteService.acquireSuite = &acquireSuite;
  state.suiteService.releaseSuite = &releaseSuite;

  state.request.addParam = &addParam;
  state.request.createStringTable = &createStringTable;
  state.request.getString = &getString;
  state.request.disposeStringTable = &disposeStringTable;
  state.request.utils = &state.utils;
  state.request.effectRef = &state;
  state.request.callbackSetting = 0;
  state.request.resolutionScaleX = fx::ResolutionScale{1, 1};
  state.request.suites = state.options.faults.noSuiteService ? nullptr : &state.suiteService;
}

// Remembers the session that was current, so scopes can nest. They must end in reverse order and
// on the thread that opened them.
CurrentSessionScope::CurrentSessionScope(Session::State &state) : previous_(tCurrent) {
  tCurrent = &state;
}

CurrentSessionScope::~CurrentSessionScope() {
  tCurrent = previous_;
}

// The address must be the start of a buffer of fx::kMessageCapacity bytes, and has to be
// unregistered before that memory is put to other use, or text written there would be cut to a
// stale bound.
void registerReplyMessage(char *message) {
  auto &registry = replyRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.messages.insert(message);
}

void unregisterReplyMessage(char *message) {
  auto &registry = replyRegistry();
  const std::lock_guard lock(registry.mutex);
  registry.messages.erase(message);
}

std::size_t textCapacityAt(const char *dst) {
  // Zero makes the formatter and the copier write nothing.
  if (dst == nullptr) return 0;
  const auto address = reinterpret_cast<std::uintptr_t>(dst);
  auto &registry = replyRegistry();
  const std::lock_guard lock(registry.mutex);
  // The last registered message starting at or before dst is the only one
  // that can contain it.
  auto it = registry.messages.upper_bound(dst);
  // No message starts at or before dst, so its size is unknown and the caller must guarantee the
  // fit.
  if (it == registry.messages.begin()) return kUnboundedText;
  --it;
  const auto start = reinterpret_cast<std::uintptr_t>(*it);
  // The start is not above dst, so the unsigned difference cannot wrap. A pointer 10 bytes into a
  // message gets kMessageCapacity - 10, NUL included; one at or past its end counts as unknown.
  if (address - start < fx::kMessageCapacity) return fx::kMessageCapacity - (address - start);
  return kUnboundedText;
}

// Drops the handles the module did not dispose; pointers to them are invalid afterwards.
void releaseAllHandles(Session::State &state) {
  state.handles.clear();
}

}  // namespace refhost
