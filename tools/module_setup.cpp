/*
 * Finds the effect module, loads it and starts sessions on it, ending a failed load or start in a
 * Failure with the module exit code. The path bound to the option is what loadModule takes, and
 * the module it returns must exist before startSession can run.
 */
#include "tools/module_setup.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <system_error>

#include "tools/tool_error.h"

namespace fwtool {

std::string defaultModulePath() {
  std::error_code ec;
  // On Linux this link names the running program, so the current directory has no influence:
  // /opt/fw/tool gives /opt/fw/fraywick.so.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return "fraywick.so";
  }
  return (self.parent_path() / "fraywick.so").string();
}

void addModuleOption(CLI::App &command, std::string &path) {
  // Filled before binding so that path holds the default when the option is absent. CLI11 keeps a
  // reference to it, so the string must outlive parsing.
  path = defaultModulePath();
  command
      .add_option("--module", path,
                  "The effect module to load (default: the fraywick.so beside this program)")
      ->type_name("PATH");
}

std::unique_ptr<refhost::Module> loadModule(const std::string &path) {
  std::string error;
  std::unique_ptr<refhost::Module> module = refhost::Module::load(path, error);
  if (!module) {
    throw Failure(kExitModule,
                  "cannot load the module " + error + "; build it, or pass --module PATH");
  }
  return module;
}

std::unique_ptr<refhost::Session> startSession(const refhost::Module &module, int threads) {
  refhost::SessionOptions options;
  options.threads = threads;
  auto session = std::make_unique<refhost::Session>(module, options);
  const refhost::Result result = session->prepare();
  if (!result.ok()) {
    throw Failure(kExitModule, "the module " + module.path() + " failed to start (code " +
                                   std::to_string(result.code) + ")" +
                                   (result.message.empty() ? "" : ": " + result.message));
  }
  return session;
}

}  // namespace fwtool
