/*
 * Holds the exit code help text, whose numbers are written out by hand and must be kept in step
 * with ExitCode.
 */
#include "tools/tool_error.h"

namespace fwtool {

std::string exitCodeHelp() {
  return "Exit codes: 0 success, 1 usage (bad option, value, pattern or frame range), "
         "2 input (missing or unreadable file), 3 module (failed to load or start), "
         "4 render failed, 5 output could not be written, 130 interrupted (Ctrl-C).";
}

}  // namespace fwtool
