// What one session holds: its records, service tables, string tables,
// handles and parameters. Shared by the session and its host services.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/records.h"
#include "host/services.h"
#include "refhost/module.h"
#include "refhost/param_model.h"
#include "refhost/session.h"
#include "refhost/string_table.h"

namespace refhost {

// The block behind one handle; the handle is the address of `block`. The
// block is zeroed, and freed with its box.
struct HandleBox {
  explicit HandleBox(std::size_t bytes)
      : block(std::calloc(bytes == 0 ? 1 : bytes, 1)), size(bytes) {}
  ~HandleBox() { std::free(block); }
  HandleBox(const HandleBox &) = delete;
  HandleBox &operator=(const HandleBox &) = delete;

  void *block = nullptr;
  std::size_t size = 0;
};

struct Session::State {
  State(const Module &loaded, SessionOptions sessionOptions)
      : module(loaded), options(std::move(sessionOptions)) {}
  ~State();
  State(const State &) = delete;
  State &operator=(const State &) = delete;

  const Module &module;
  SessionOptions options;

  fx::HostRequest request = {};
  fx::HostReply reply = {};
  fx::HostUtils utils = {};
  fx::SuiteService suiteService = {};
  fx::Raster output = {};
  ParamModel params;
  // The array handed to the module: the model's pointers, then nulls, so a
  // module reading more entries than were registered meets null, not
  // unrelated memory.
  std::vector<fx::ParamDef *> paramArray;

  Catalog catalog;
  bool catalogLoaded = false;
  // Live tables by reference; disposed ones are kept until the session ends,
  // since definitions the host keeps point into their texts.
  std::map<const void *, std::unique_ptr<StringTable>> tables;
  std::vector<std::unique_ptr<StringTable>> retiredTables;
  std::map<const void *, std::unique_ptr<HandleBox>> handles;

  fx::Handle globalData = nullptr;
  bool started = false;
  bool paramsDefined = false;
  int renderThreads = 0;
  RenderPhases phases;  // of the render in progress, then of the last one

  int suitesAcquired = 0;
  int suitesReleased = 0;
  int addParamCalls = 0;
  std::vector<std::string> callLog;
  std::string hostNote;  // a reason a service failed, surfaced with the command's result
};

}  // namespace refhost
