// Faults a session's host services can be told to inject, for tests and the
// validator. Everything defaults to "no fault".
#pragma once

#include <cstdint>
#include <set>

#include "host/types.h"

namespace refhost {

struct Faults {
  // createStringTable returns this code when non-zero. With
  // `createStringTableLeavesRef` the reference it leaves is a real table the
  // module must dispose; otherwise it is null.
  fx::Err createStringTableCode = 0;
  bool createStringTableLeavesRef = false;

  // newHandle answers null (out of memory).
  bool newHandleReturnsNull = false;

  // HostRequest.suites is null (set by each of the session's own commands;
  // sendCommand passes the request as it stands).
  bool noSuiteService = false;
  // acquireSuite leaves the suite pointer null.
  bool acquireSuiteLeavesNull = false;

  // getString answers null for these indices.
  std::set<std::int32_t> nullStrings;

  // The addParamFailAt-th addParam call (1-based, 0 = never) fails with
  // addParamCode and keeps nothing.
  int addParamFailAt = 0;
  fx::Err addParamCode = 0;

  // Render services fail with these codes when non-zero, before doing anything.
  fx::Err copyRasterCode = 0;
  fx::Err getHostCallbackCode = 0;
  fx::Err borderPassCode = 0;
  fx::Err iteratePixelsCode = 0;
};

}  // namespace refhost
