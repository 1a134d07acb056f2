// Loading the module and starting effect instances on it, with failures
// turned into the tool's exit codes.
#pragma once

#include <memory>
#include <string>

#include "refhost/module.h"
#include "refhost/session.h"

namespace CLI {
class App;
}

namespace fwtool {

// The fraywick.so beside the running executable.
std::string defaultModulePath();

// Adds --module PATH (default: defaultModulePath()).
void addModuleOption(CLI::App &command, std::string &path);

// Throws Failure (module) naming the file and the reason.
std::unique_ptr<refhost::Module> loadModule(const std::string &path);

// A session that has started the effect and defined its parameters.
// `threads`: workers for the pixel iteration, 0 = all cores.
std::unique_ptr<refhost::Session> startSession(const refhost::Module &module, int threads);

}  // namespace fwtool
