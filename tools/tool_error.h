// Exit codes of the fraywick tool and the failure every subcommand throws
// to end with one of them.
#pragma once

#include <stdexcept>
#include <string>

namespace fwtool {

enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,          // a bad option, value, pattern or frame range
  kExitInput = 2,          // an input file missing, unreadable or not a PNG
  kExitModule = 3,         // the module failed to load or to start
  kExitRender = 4,         // the module or the host reported a render failure
  kExitOutput = 5,         // an output file could not be written
  kExitInterrupted = 130,  // stopped by Ctrl-C (SIGINT)
};

// The --help footer that lists the exit codes.
std::string exitCodeHelp();

// One line for the user (no trailing newline) and the exit code to end with.
class Failure : public std::runtime_error {
 public:
  Failure(int exitCode, const std::string &message)
      : std::runtime_error(message), code_(exitCode) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace fwtool
