// fraywick validate: checks any module of the interface, each check a line.
#pragma once

#include "tools/commands.h"

namespace fwtool {

Command addValidateCommand(CLI::App &parent);

}  // namespace fwtool
