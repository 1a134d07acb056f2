// fraywick about: the effect's own about text.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>

#include "tools/commands.h"
#include "tools/module_setup.h"
#include "tools/tool_error.h"

namespace fwtool {

Command addAboutCommand(CLI::App &parent) {
  // Shared with the returned action, because parsing fills the string and the action reads it
  // after this function has returned.
  auto modulePath = std::make_shared<std::string>();
  CLI::App *app = parent.add_subcommand("about", "Print the effect's about text");
  addModuleOption(*app, *modulePath);
  app->footer(exitCodeHelp());
  return {app, [modulePath] {
            const std::unique_ptr<refhost::Module> module = loadModule(*modulePath);
            // Declared after the module it is built on, so it is destroyed first.
            refhost::Session session(*module);
            refhost::Result result = session.startup();
            std::string text;
            // The about text is asked for only after a successful startup; a failure of either
            // call ends in the one throw below, with its code and message.
            if (result.ok()) {
              result = session.about(text);
            }
            if (!result.ok()) {
              throw Failure(kExitModule, "the module " + *modulePath + " failed (code " +
                                             std::to_string(result.code) + ")" +
                                             (result.message.empty() ? "" : ": " + result.message));
            }
            std::cout << text << '\n';
            return static_cast<int>(kExitOk);
          }};
}

}  // namespace fwtool
