// fraywick validate MODULE: runs the validator's checks over a module file.
#include "tools/cmd_validate.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/tool_error.h"
#include "validator/validate.h"

namespace fwtool {

namespace {

// CLI11 fills these fields while parsing, and runValidate reads them afterwards.
struct ValidateArgs {
  std::string modulePath;
  int level = 1;
  std::uint64_t seed = 0;
  // Tells an explicit --seed 0 from no seed at all, since seed is 0 in both cases.
  bool seedGiven = false;
  bool inProcess = false;
  double timeoutSeconds = 30.0;
  std::string only;
};

int runValidate(const ValidateArgs &args) {
  fwvalidate::ValidateOptions options;
  options.modulePath = args.modulePath;
  options.level = args.level;
  // The chosen seed is stored in options, so the summary can print it whether it was given or
  // freshly drawn.
  options.seed = args.seedGiven ? args.seed : fwvalidate::freshSeed();
  options.inProcess = args.inProcess;
  options.timeoutSeconds = args.timeoutSeconds;
  options.only = args.only;
  // The steady clock keeps the duration right even if the system time is set during the run.
  const auto start = std::chrono::steady_clock::now();
  const auto reports = fwvalidate::runValidation(options, stdout);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int failed = 0;
  for (const auto &report : reports) failed += report.passed ? 0 : 1;
  std::printf("%zu checks, %d failed, %.1f s; rerun with --seed %llu to repeat the cases\n",
              reports.size(), failed, seconds, static_cast<unsigned long long>(options.seed));
  // With no reports, failed is 0 and the last line would return success, so an --only text that
  // matches nothing has to be refused first.
  if (reports.empty()) throw Failure(kExitUsage, "validate: no check matches --only " + args.only);
  return failed == 0 ? static_cast<int>(kExitOk) : static_cast<int>(kExitModule);
}

}  // namespace

Command addValidateCommand(CLI::App &parent) {
  // Parsing happens after this function has returned. The seed callback and the returned run
  // function share ownership of args, which keeps the fields bound below alive until the command
  // has run.
  auto args = std::make_shared<ValidateArgs>();
  CLI::App *app = parent.add_subcommand(
      "validate",
      "Check a module of this interface: file, lifecycle, parameters, rendering, "
      "host faults and extreme values; each check runs in a child process");
  app->add_option("module", args->modulePath, "The module file to check")->required();
  app->add_option("--level", args->level, "1 to 5: higher levels run more random cases")
      ->check(CLI::Range(1, 5));
  // A callback instead of a bound field, because seedGiven must be set together with the value.
  app->add_option_function<std::uint64_t>(
      "--seed",
      [args](const std::uint64_t &seed) {
        args->seed = seed;
        args->seedGiven = true;
      },
      "Seed of the random cases (printed by every run)");
  app->add_flag("--in-process", args->inProcess,
                "Run the checks in this process, for a debugger (a crash ends the run)");
  app->add_option("--timeout", args->timeoutSeconds,
                  "Seconds a check may take before it counts "
                  "as a hang")
      ->check(CLI::PositiveNumber);
  app->add_option("--only", args->only, "Run only the checks whose name contains this text");
  return {app, [args] { return runValidate(*args); }};
}

}  // namespace fwtool
