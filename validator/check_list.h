// The groups of checks, each from its own file, gathered by allChecks().
#pragma once

#include <vector>

#include "validator/check.h"

namespace fwvalidate {

void addFileChecks(std::vector<Check> &checks);
void addLifecycleChecks(std::vector<Check> &checks);
void addParamChecks(std::vector<Check> &checks);
void addRenderChecks(std::vector<Check> &checks);
void addFaultChecks(std::vector<Check> &checks);
void addExtremeChecks(std::vector<Check> &checks);

}  // namespace fwvalidate
