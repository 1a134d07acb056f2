// A recording host for driving EffectMain directly: the request, reply and
// utility table are plain records whose service slots are plain functions
// that log every call into the active FakeHost.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/commands.h"
#include "host/records.h"
#include "host/services.h"

namespace shelltest {

// What the fake createStringTable leaves in the caller's variable.
enum class TableRefOnReturn { NewTable, Null, Untouched };

struct FakeHost {
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost &) = delete;
  FakeHost &operator=(const FakeHost &) = delete;

  fx::HostRequest request{};
  fx::HostReply reply{};
  fx::HostUtils utils{};

  // Every host call, e.g. "newHandle(8)" or "disposeStringTable(table)".
  std::vector<std::string> log;

  // Behaviour knobs.
  fx::Err createStringTableResult = fx::kErrNone;
  TableRefOnReturn tableRefOnReturn = TableRefOnReturn::NewTable;
  bool newHandleReturnsNull = false;
  bool newHandleWithoutBlock = false;
  bool createStringTableThrows = false;
  bool getStringReturnsNull = false;
  fx::Err addParamResult = fx::kErrNone;
  // When set, getString returns this instead of the entry's default text.
  const char *stringOverride = nullptr;

  // What the host saw and made.
  const fx::StringTableDescriptor *descriptorReceived = nullptr;
  int tagReceived = 0;
  char tableToken = 0;   // its address is the table reference
  char effectToken = 0;  // its address is the effect reference
  std::vector<std::unique_ptr<void *>> handles;
  std::vector<std::unique_ptr<std::uint64_t>> blocks;
  int liveHandles = 0;

  void *tableRef() { return &tableToken; }
  // A readable name for a pointer the module handed to the host:
  // "descriptor", "table", "message", "handle1"... or "unknown".
  std::string nameOf(const void *pointer) const;
};

// Calls EffectMain with the fake's records.
fx::Err runCommand(FakeHost &host, fx::CommandId command);

// A record's bytes, for comparing whole records before and after a command.
template <typename Record>
std::vector<std::uint8_t> bytesOf(const Record &record) {
  std::vector<std::uint8_t> bytes(sizeof(Record));
  std::memcpy(bytes.data(), &record, sizeof(Record));
  return bytes;
}

// The offset of the first differing byte, or -1 when the two are identical;
// a failing expectation then names the field's offset.
long firstDifference(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b);

}  // namespace shelltest
