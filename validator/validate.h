// Runs the validator's checks over one module file and reports each as a
// line "PASS name" or "FAIL name: reason".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fwvalidate {

struct ValidateOptions {
  std::string modulePath;
  int level = 1;           // 1..5
  std::uint64_t seed = 0;  // printed first; the same seed gives the same cases
  bool inProcess = false;  // run the checks in this process (for a debugger)
  double timeoutSeconds = 30.0;
  std::string only;  // when not empty, only checks whose name contains it
};

struct CheckReport {
  std::string name;
  bool passed = false;
  std::string reason;
  double seconds = 0.0;
};

// Runs every check the level asks for, in order, printing each line to `out`
// (when not null) as soon as it is known.
std::vector<CheckReport> runValidation(const ValidateOptions &options, std::FILE *out);

// A seed for a run that was given none.
std::uint64_t freshSeed();

}  // namespace fwvalidate
