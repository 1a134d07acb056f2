/*
 * Runs the selected checks one after another and turns each outcome into a report and, when a
 * stream is given, a printed line. Module path, level and seed travel to the checks in one shared
 * context. A failed check does not stop the loop, so callers learn the overall result from the
 * returned reports.
 */
#include "validator/validate.h"

#include <chrono>
#include <random>

#include "validator/check.h"
#include "validator/child_run.h"

namespace fwvalidate {

std::uint64_t freshSeed() {
  std::random_device device;
  const std::uint64_t high = device();
  const std::uint64_t low = device();
  const auto ticks =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The clock is mixed in so that seeds still vary where the random device repeats its sequence.
  return ((high << 32) | low) ^ ticks;
}

std::vector<CheckReport> runValidation(const ValidateOptions &options, std::FILE *out) {
  CheckContext context;
  context.modulePath = options.modulePath;
  context.level = options.level;
  context.seed = options.seed;
  if (out != nullptr) {
    std::fprintf(out, "validating %s at level %d, seed %llu\n", options.modulePath.c_str(),
                 options.level, static_cast<unsigned long long>(options.seed));
    // Flushed now, so the seed is already out if a check run in this process crashes.
    std::fflush(out);
  }
  std::vector<CheckReport> reports;
  for (const Check &check : allChecks()) {
    if (check.minLevel > options.level) continue;
    // A plain substring match: "render.ra" selects both render.range-ends and render.random.
    if (!options.only.empty() && std::string(check.name).find(options.only) == std::string::npos) {
      continue;
    }
    const CheckOutcome outcome = options.inProcess
                                     ? runCheckInProcess(check, context)
                                     : runCheckInChild(check, context, options.timeoutSeconds);
    reports.push_back({check.name, outcome.passed, outcome.reason, outcome.seconds});
    if (out != nullptr) {
      if (outcome.passed) {
        std::fprintf(out, "PASS %s\n", check.name);
      } else {
        std::fprintf(out, "FAIL %s: %s\n", check.name, outcome.reason.c_str());
      }
      std::fflush(out);
    }
  }
  return reports;
}

}  // namespace fwvalidate
