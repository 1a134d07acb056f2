// One validator check: a name, the level from which it runs, and the code
// that drives a module and throws CheckFailure when the module misbehaves.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fwvalidate {

struct CheckContext {
  std::string modulePath;
  int level = 1;           // 1..5: higher levels run more random cases
  std::uint64_t seed = 0;  // every random case derives from it
};

// Thrown by a check with the reason it failed.
class CheckFailure : public std::runtime_error {
 public:
  explicit CheckFailure(const std::string &reason) : std::runtime_error(reason) {}
};

[[noreturn]] inline void fail(const std::string &reason) {
  throw CheckFailure(reason);
}

using CheckFn = void (*)(const CheckContext &);

struct Check {
  const char *name = "";
  CheckFn run = nullptr;
  int minLevel = 1;
};

// Every check, in the order they run: file, lifecycle, parameters,
// rendering, fault injection, extreme values.
std::vector<Check> allChecks();

}  // namespace fwvalidate
