/*
 * Gathers the checks by letting each group append to one list; the order of the calls is the order
 * of the result.
 */
#include "validator/check_list.h"

namespace fwvalidate {

std::vector<Check> allChecks() {
  std::vector<Check> checks;
  addFileChecks(checks);
  addLifecycleChecks(checks);
  addParamChecks(checks);
  addRenderChecks(checks);
  addFaultChecks(checks);
  addExtremeChecks(checks);
  return checks;
}

}  // namespace fwvalidate
