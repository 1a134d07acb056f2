// Runs one check in a child process (or in this one), so that a module that
// crashes or hangs costs only the check that met it.
#pragma once

#include <string>

#include "validator/check.h"

namespace fwvalidate {

struct CheckOutcome {
  bool passed = false;
  std::string reason;  // why it failed; "" when it passed
  double seconds = 0.0;
};

// Forks; the child loads the module itself, runs the check and reports
// through a pipe. A child killed by a signal is reported with that signal;
// one still running after `timeoutSeconds` is killed and reported as a hang.
CheckOutcome runCheckInChild(const Check &check, const CheckContext &context,
                             double timeoutSeconds);

// The same check in this process: for a debugger, or where fork is unwanted.
CheckOutcome runCheckInProcess(const Check &check, const CheckContext &context);

}  // namespace fwvalidate
