// A recording host for calling registerParams and refreshControls directly:
// plain request, reply and service records whose slots log every call into
// the active FakeParamsHost.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/records.h"
#include "host/services.h"

namespace paramstest {

// The default texts of the string table, indices 0 to 18.
extern const char *const kDefaultTexts[19];

struct FakeParamsHost {
  FakeParamsHost();
  ~FakeParamsHost();
  FakeParamsHost(const FakeParamsHost &) = delete;
  FakeParamsHost &operator=(const FakeParamsHost &) = delete;

  fx::HostRequest request{};
  fx::HostReply reply{};
  fx::HostUtils utils{};
  fx::SuiteService suiteService{};
  fx::ParamUtilsSuite paramUtils{};

  // The global data: request.globalData is &globalMaster, the handle;
  // *handle is the block, globalBlock, whose one field is the table
  // reference. globalMaster = nullptr makes a handle without a block.
  void *globalBlock = nullptr;
  void *globalMaster = nullptr;
  char tableToken = 0;   // its address is the table reference
  char effectToken = 0;  // its address is the effect reference

  // Every host call in order, e.g. "getString(17)", "addParam(-1)",
  // "copyText(Border)", "formatText(message, Failed to acquire suite.)".
  // A call with an unexpected table, effect reference or reserved argument
  // is logged with "BAD" in it.
  std::vector<std::string> log;

  // Behaviour knobs.
  std::map<std::int32_t, std::string> translations;  // replaces a default text
  std::set<std::int32_t> nullStrings;                // getString returns null
  int failAddParamAt = 0;                            // 1-based call that fails
  fx::Err addParamFailure = 0;
  bool acquireLeavesNull = false;

  // What the host received.
  std::vector<fx::ParamDef> registered;  // copies, as a host keeps them
  struct Update {
    std::int32_t index = 0;
    fx::ParamDef def{};
  };
  std::vector<Update> updates;

  // The pointer getString hands out for an index (stable for the test).
  const char *textFor(std::int32_t index) const;

  void removeGlobalData() { request.globalData = nullptr; }
  void removeSuites() { request.suites = nullptr; }
};

}  // namespace paramstest
