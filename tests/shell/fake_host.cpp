/*
 * Runs the module's entry point against host functions that log each call and answer as the
 * running test's FakeHost is set. The constructor puts these functions into the request and its
 * tables and makes the object the active one; runCommand then hands its records to EffectMain,
 * whose calls come back here through that pointer. createStringTable keeps the descriptor that
 * getString later reads, so default texts need a create first. Only one FakeHost may live at a
 * time.
 */
#include "fake_host.h"

#include <cstdarg>
#include <cstring>
#include <new>
#include <string_view>

#include "host/flags.h"
#include "shell/string_table.h"

extern "C" fx::Err EffectMain(std::uint32_t command, fx::HostRequest *request, fx::HostReply *reply,
                              fx::ParamDef **params, fx::Raster *output);

namespace shelltest {
namespace {

// The host functions are plain functions without context; they reach the
// FakeHost of the running test through this pointer.
FakeHost *active = nullptr;

// Bounded like a real host: into the reply message at most 256 bytes.
void writeText(char *dst, std::string_view text) {
  std::size_t limit = text.size();
  // The last byte is kept for the terminator: with a capacity of 256, a text of 300 bytes is cut
  // to 255 and the zero lands at index 255. Other destinations get the whole text and must have
  // room for it.
  if (dst == active->reply.message && limit > fx::kMessageCapacity - 1) {
    limit = fx::kMessageCapacity - 1;
  }
  std::memcpy(dst, text.data(), limit);
  dst[limit] = '\0';
}

fx::Err fakeAddParam(void *, std::int32_t index, const fx::ParamDef *) {
  active->log.push_back("addParam(" + std::to_string(index) + ")");
  return active->addParamResult;
}

fx::Err fakeCreateStringTable(void **tableRef, std::int32_t tag) {
  // tableRef carries the descriptor in and the table out, so its name is logged before the switch
  // below overwrites it.
  active->log.push_back("createStringTable(" + active->nameOf(*tableRef) + ", " +
                        std::to_string(tag) + ")");
  // Thrown after the log entry but before the descriptor is kept, so getString has no new texts to
  // serve.
  if (active->createStringTableThrows) throw std::bad_alloc();
  active->descriptorReceived = static_cast<const fx::StringTableDescriptor *>(*tableRef);
  active->tagReceived = tag;
  // The reference and the result code are set apart, so a test can pair success with a null table
  // or a failure with a real one.
  switch (active->tableRefOnReturn) {
    case TableRefOnReturn::NewTable:
      *tableRef = active->tableRef();
      break;
    case TableRefOnReturn::Null:
      *tableRef = nullptr;
      break;
    // The caller's reference still holds the descriptor it passed in.
    case TableRefOnReturn::Untouched:
      break;
  }
  return active->createStringTableResult;
}

const char *fakeGetString(void *table, std::int32_t index, std::int32_t reserved1,
                          std::int32_t reserved2) {
  active->log.push_back("getString(" + active->nameOf(table) + ", " + std::to_string(index) + ", " +
                        std::to_string(reserved1) + ", " + std::to_string(reserved2) + ")");
  if (active->getStringReturnsNull) return nullptr;
  if (active->stringOverride != nullptr) return active->stringOverride;
  const fx::StringTableDescriptor *descriptor = active->descriptorReceived;
  // The last entry is not served: a count of 3 allows indices 0 and 1. Negative indices are turned
  // away before the cast, and the widening keeps the + 1 from overflowing at the largest int32.
  if (descriptor == nullptr || index < 0 ||
      static_cast<std::uint64_t>(index) + 1 >= descriptor->count) {
    return nullptr;
  }
  // The default text follows the key and its '='.
  const char *text = descriptor->entries[index].text;
  // Splits at the first '=', so "a=b=c" gives "b=c". The result points into the descriptor's own
  // text; an entry without '=' gives null.
  const char *equals = std::strchr(text, '=');
  return equals == nullptr ? nullptr : equals + 1;
}

fx::Err fakeDisposeStringTable(void **tableRef) {
  active->log.push_back("disposeStringTable(" + active->nameOf(*tableRef) + ")");
  *tableRef = nullptr;
  return fx::kErrNone;
}

// The size is only logged: each block is one 64-bit word, whatever was asked for.
fx::Handle fakeNewHandle(std::uint64_t size) {
  active->log.push_back("newHandle(" + std::to_string(size) + ")");
  if (active->newHandleReturnsNull) return nullptr;
  // Blocks are filled with a pattern so that a missing write shows, and kept
  // until the fake goes away so tests can look at them after disposal.
  active->blocks.push_back(std::make_unique<std::uint64_t>(0xA5A5A5A5A5A5A5A5u));
  // A handle without a block still counts as live, so liveHandles returns to zero only once it is
  // disposed.
  void *block = active->newHandleWithoutBlock ? nullptr : active->blocks.back().get();
  // The pointer cell has its own allocation, so handles already given out stay valid when the
  // vector grows.
  active->handles.push_back(std::make_unique<void *>(block));
  ++active->liveHandles;
  return active->handles.back().get();
}

// Frees nothing and only counts down; a second disposal of the same handle would take liveHandles
// below its true count.
void fakeDisposeHandle(fx::Handle handle) {
  active->log.push_back("disposeHandle(" + active->nameOf(handle) + ")");
  --active->liveHandles;
}

fx::Err fakeGetHostCallback(void *, std::int32_t, std::int32_t id, std::int32_t, void **) {
  active->log.push_back("getHostCallback(" + std::to_string(id) + ")");
  return 1;
}

fx::Err fakeCopyRaster(void *, const fx::Raster *, fx::Raster *, const void *, const void *) {
  active->log.push_back("copyRaster");
  return 1;
}

// The pixel routine is never called; the caller just gets a failure code.
fx::Err fakeIteratePixels(fx::HostRequest *, std::int32_t, std::int32_t, const fx::Raster *,
                          const void *, void *, fx::PixelRoutine, fx::Raster *) {
  active->log.push_back("iteratePixels");
  return 1;
}

// Each %ld takes one int32_t, as the interface says; "%%" is a percent sign.
std::int32_t fakeFormatText(char *buffer, const char *format, ...) {
  std::string out;
  std::string args;
  va_list list;
  va_start(list, format);
  for (const char *p = format; *p != '\0'; ++p) {
    // The tests run left to right and stop at the terminator, so a '%' at the very end is not read
    // past and is copied as it stands.
    if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
      const int value = va_arg(list, int);
      out += std::to_string(value);
      args += ", " + std::to_string(value);
      // Together with the loop's own step this passes the three characters of %ld.
      p += 2;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  va_end(list);
  active->log.push_back("formatText(" + active->nameOf(buffer) + ", \"" + format + "\"" + args +
                        ")");
  writeText(buffer, out);
  // The full length, even where writeText cut the text to fit the message.
  return static_cast<std::int32_t>(out.size());
}

char *fakeCopyText(char *dst, const char *src) {
  active->log.push_back("copyText(" + active->nameOf(dst) + ", \"" + src + "\")");
  writeText(dst, src);
  return dst;
}

// No suite is ever handed out: the refresh always meets a failure here.
fx::Err fakeAcquireSuite(const char *, std::int32_t, const void **suite) {
  active->log.push_back("acquireSuite");
  *suite = nullptr;
  return 1;
}

// Fails like the acquire, so the log shows whether a release was tried.
fx::Err fakeReleaseSuite(const char *, std::int32_t) {
  active->log.push_back("releaseSuite");
  return 1;
}

constexpr fx::SuiteService kSuites = {fakeAcquireSuite, fakeReleaseSuite};

}  // namespace

// The request points at this object's own utils and effectToken, so a copy would still refer to
// the original.
FakeHost::FakeHost() {
  active = this;
  utils.copyRaster = fakeCopyRaster;
  utils.iteratePixels = fakeIteratePixels;
  utils.newHandle = fakeNewHandle;
  utils.disposeHandle = fakeDisposeHandle;
  utils.getHostCallback = fakeGetHostCallback;
  utils.formatText = fakeFormatText;
  utils.copyText = fakeCopyText;
  request.addParam = fakeAddParam;
  request.createStringTable = fakeCreateStringTable;
  request.getString = fakeGetString;
  request.disposeStringTable = fakeDisposeStringTable;
  request.utils = &utils;
  request.suites = &kSuites;
  request.effectRef = &effectToken;
}

FakeHost::~FakeHost() {
  active = nullptr;
}

// Gives log entries names in place of addresses, which change from run to run. Handles are
// numbered from 1 in order of creation and keep their number after disposal; a pointer to a block,
// unlike its handle, is "unknown".
std::string FakeHost::nameOf(const void *pointer) const {
  if (pointer == nullptr) return "null";
  if (pointer == &tableToken) return "table";
  if (pointer == reply.message) return "message";
  if (pointer == fraywick::stringTableDescriptor()) return "descriptor";
  for (std::size_t i = 0; i < handles.size(); ++i) {
    if (pointer == handles[i].get()) return "handle" + std::to_string(i + 1);
  }
  return "unknown";
}

fx::Err runCommand(FakeHost &host, fx::CommandId command) {
  // No parameters or output are passed, so Render answers kErrMissingRecord when run this way.
  return EffectMain(command, &host.request, &host.reply, nullptr, nullptr);
}

}  // namespace shelltest

namespace shelltest {

long firstDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  // If one is a prefix of the other, the shorter length is the answer: sizes 4 and 6 with the same
  // first four bytes give 4. Equal contents give -1, since 0 is a real position.
  return a.size() == b.size() ? -1 : static_cast<long>(common);
}

}  // namespace shelltest
