// The subcommands. Each add function registers its subcommand and options
// on the application and returns what to run when it was chosen.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace fwtool {

struct Command {
  CLI::App *app = nullptr;
  std::function<int()> run;  // returns the exit code or throws Failure
};

Command addRenderCommand(CLI::App &parent);
Command addSheetCommand(CLI::App &parent);
Command addInfoCommand(CLI::App &parent);
Command addAboutCommand(CLI::App &parent);
Command addParamsCommand(CLI::App &parent);
Command addBenchCommand(CLI::App &parent);

}  // namespace fwtool
