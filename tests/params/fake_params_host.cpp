/*
 * Implements the recording host. The constructor points the service slots at plain functions,
 * which find the current host through one file-wide pointer, log each call and keep copies of the
 * parameter records they receive. The knobs on the host decide which calls fail or return null.
 * Since that pointer is shared, only one host should be alive at a time.
 */
#include "fake_params_host.h"

#include <cstdarg>
#include <cstring>
#include <string_view>

#include "host/flags.h"

namespace paramstest {

// The position is the string index, so the order must follow StringId.
const char *const kDefaultTexts[19] = {
    "Fraywick, v%ld.%ld#{cr}#{cr}notice#{cr}#{cr}Roughens the alpha edges of a layer.",
    "Edge Type",
    "Roughen|Roughen Color|Cut|Spiky|Rusty|Rusty Color|Photocopy|Photocopy Color",
    "Edge Color",
    "Border",
    "Edge Sharpness",
    "Fractal Influence",
    "Scale",
    "Stretch Width or Height",
    "Offset (Turbulence)",
    "Complexity",
    "Evolution",
    "Evolution Options",
    " ",
    "Cycle Evolution",
    "Cycle (in Revolutions)",
    "Random Seed",
    "Failed to acquire suite.",
    "Failed to release suite.",
};

namespace {

// The host functions are plain functions without context; they reach the
// host of the running test through this pointer.
FakeParamsHost *active = nullptr;

// The record is stored before the result is chosen, so a failing call also appears in registered.
// With failAddParamAt = 2 the second call fails; 0 never matches, as the count starts at 1.
fx::Err fakeAddParam(void *effectRef, std::int32_t index, const fx::ParamDef *def) {
  const bool good = effectRef == &active->effectToken;
  active->log.push_back(std::string(good ? "" : "BAD ") + "addParam(" + std::to_string(index) +
                        ")");
  active->registered.push_back(*def);
  const int call = static_cast<int>(active->registered.size());
  return call == active->failAddParamAt ? active->addParamFailure : fx::kErrNone;
}

char *fakeCopyText(char *dst, const char *src) {
  const std::size_t length = std::strlen(src);
  // Into a name field a host writes the whole text; more than 31 bytes
  // would overrun it, which the log shows instead of doing.
  if (length > fx::kParamNameSize - 1) {
    active->log.push_back("copyText(OVERFLOW " + std::to_string(length) + ")");
    std::memcpy(dst, src, fx::kParamNameSize - 1);
    dst[fx::kParamNameSize - 1] = '\0';
    return dst;
  }
  active->log.push_back("copyText(" + std::string(src) + ")");
  std::memcpy(dst, src, length + 1);
  return dst;
}

// Copies the format as it stands and ignores the further arguments, so placeholders such as %ld
// stay in the message. Longer texts are cut to leave room for the NUL.
std::int32_t fakeFormatText(char *buffer, const char *format, ...) {
  const bool toMessage = buffer == active->reply.message;
  active->log.push_back(std::string("formatText(") + (toMessage ? "message" : "BAD buffer") + ", " +
                        format + ")");
  std::size_t length = std::strlen(format);
  if (length > fx::kMessageCapacity - 1) length = fx::kMessageCapacity - 1;
  std::memcpy(buffer, format, length);
  buffer[length] = '\0';
  return static_cast<std::int32_t>(length);
}

// Reports success even when acquireLeavesNull is set. *suite then keeps the caller's value, so the
// caller has to test the pointer and not the code.
fx::Err fakeAcquireSuite(const char *name, std::int32_t version, const void **suite) {
  active->log.push_back("acquireSuite(" + std::string(name) + ", " + std::to_string(version) + ")");
  if (!active->acquireLeavesNull) *suite = &active->paramUtils;
  return fx::kErrNone;
}

fx::Err fakeReleaseSuite(const char *name, std::int32_t version) {
  active->log.push_back("releaseSuite(" + std::string(name) + ", " + std::to_string(version) + ")");
  return fx::kErrNone;
}

fx::Err fakeUpdateParamUi(void *effectRef, std::int32_t index, const fx::ParamDef *def) {
  const bool good = effectRef == &active->effectToken;
  active->log.push_back(std::string(good ? "" : "BAD ") + "updateParamUi(" + std::to_string(index) +
                        ")");
  active->updates.push_back({index, *def});
  return fx::kErrNone;
}

// Wrong arguments only mark the log entry; the text is returned all the same.
const char *fakeGetString(void *table, std::int32_t index, std::int32_t reserved1,
                          std::int32_t reserved2) {
  const bool good = table == &active->tableToken && reserved1 == 0 && reserved2 == 0;
  active->log.push_back(std::string(good ? "" : "BAD ") + "getString(" + std::to_string(index) +
                        ")");
  return active->textFor(index);
}

}  // namespace

const char *FakeParamsHost::textFor(std::int32_t index) const {
  // nullStrings wins over a translation, and the range test protects the array access below.
  if (nullStrings.count(index) != 0 || index < 0 || index > 18) return nullptr;
  auto found = translations.find(index);
  // The pointer into a translation holds only while that map entry is unchanged.
  return found == translations.end() ? kDefaultTexts[index] : found->second.c_str();
}

// The records point at members of this very object, so it has to stay at one address.
FakeParamsHost::FakeParamsHost() {
  active = this;
  utils.formatText = fakeFormatText;
  utils.copyText = fakeCopyText;
  suiteService.acquireSuite = fakeAcquireSuite;
  suiteService.releaseSuite = fakeReleaseSuite;
  paramUtils.updateParamUi = fakeUpdateParamUi;
  request.addParam = fakeAddParam;
  request.getString = fakeGetString;
  request.utils = &utils;
  request.effectRef = &effectToken;
  request.suites = &suiteService;
  globalBlock = &tableToken;
  globalMaster = &globalBlock;
  request.globalData = &globalMaster;
  reply.numParams = -99;  // a value the module must leave alone on failure
  reply.flags = 0x1;      // a host bit that must survive
  // A known text lets a test see whether the message was written.
  std::strcpy(reply.message, "untouched");
}

FakeParamsHost::~FakeParamsHost() {
  active = nullptr;
}

}  // namespace paramstest
