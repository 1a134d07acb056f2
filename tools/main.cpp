// fraywick: the effect on images and image sequences from the command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tools/closest_name.h"
#include "tools/cmd_validate.h"
#include "tools/commands.h"
#include "tools/tool_error.h"

namespace fwtool {
namespace {

// The line is passed as an argument and not as the format, so a '%' in a file name prints as it
// is.
void printError(const std::string &line) {
  std::fprintf(stderr, "fraywick: %s\n", line.c_str());
}

// Null means that no subcommand was chosen, and the hint then points to the general help.
std::string helpHint(const CLI::App *command) {
  return command == nullptr ? "see 'fraywick --help'"
                            : "see 'fraywick " + command->get_name() + " --help'";
}

// An argument CLI11 did not take: an unknown option gets the nearest valid
// one, anything else is an extra word.
int reportExtra(const CLI::App &command, const std::string &word) {
  // rfind with position 0 tests only the start of the word: it asks whether the word begins with a
  // dash.
  if (word.rfind("-", 0) != 0) {
    printError(command.get_name() + ": unexpected argument '" + word + "'; " + helpHint(&command));
    return kExitUsage;
  }
  // Drops a value attached with '=', so '--bordr=5' is compared as '--bordr'.
  const std::string name = word.substr(0, word.find('='));
  std::vector<std::string> known;
  for (const CLI::Option *option : command.get_options()) {
    for (const std::string &longName : option->get_lnames()) {
      // CLI11 returns long names without dashes. They are added back so that both sides of the
      // comparison have them.
      known.push_back("--" + longName);
    }
  }
  const std::string near = closestName(name, known);
  printError(command.get_name() + ": unknown option " + name +
             (near.empty() ? "" : "; did you mean " + near + "?") + " (" + helpHint(&command) +
             ")");
  return kExitUsage;
}

int run(int argc, char **argv) {
  CLI::App app{
      "Fraywick roughens the alpha edges of images with seeded, evolving, loopable "
      "fractal noise.",
      "fraywick"};
  app.footer(exitCodeHelp());
  // Zero subcommands are allowed and extras are kept, so that a missing or misspelled command
  // reaches the messages at the end of this function instead of ending as a CLI11 error.
  app.require_subcommand(0, 1);
  app.allow_extras();
  std::vector<Command> commands = {
      addRenderCommand(app), addSheetCommand(app), addInfoCommand(app),    addAboutCommand(app),
      addParamsCommand(app), addBenchCommand(app), addValidateCommand(app)};
  for (Command &command : commands) {
    // Set on each subcommand too, so that its unknown words end up in remaining() for reportExtra.
    command.app->allow_extras();
  }
  try {
    // The two help requests derive from CLI::ParseError, so their handlers must come first;
    // otherwise --help would be reported as an error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    const CLI::App *chosen = nullptr;
    // The subcommand may already have been entered when parsing failed; if so, its name and its
    // help go into the message.
    for (const Command &command : commands) {
      if (command.app->parsed()) {
        chosen = command.app;
      }
    }
    printError((chosen != nullptr ? chosen->get_name() + ": " : std::string()) + e.what() + "; " +
               helpHint(chosen));
    return kExitUsage;
  }
  for (const Command &command : commands) {
    if (!command.app->parsed()) {
      continue;
    }
    // Leftover words are refused before the command runs, so a mistyped option does not start a
    // job with that setting silently missing. Only the first is reported.
    const std::vector<std::string> extras = command.app->remaining();
    if (!extras.empty()) {
      return reportExtra(*command.app, extras.front());
    }
    return command.run();
  }
  const std::vector<std::string> extras = app.remaining();
  // Called with no words at all: the help goes to stdout, but the exit code is still that of a
  // usage error.
  if (extras.empty()) {
    std::fputs(app.help().c_str(), stdout);
    return kExitUsage;
  }
  if (extras.front().rfind("-", 0) == 0) {
    printError("unknown option " + extras.front() + "; " + helpHint(nullptr));
    return kExitUsage;
  }
  // The first word is no option, so it is taken as a misspelled command and compared with the
  // registered names.
  std::vector<std::string> names;
  for (const Command &command : commands) {
    names.push_back(command.app->get_name());
  }
  const std::string near = closestName(extras.front(), names);
  printError("unknown command '" + extras.front() + "'" +
             (near.empty() ? "" : "; did you mean '" + near + "'?") + " (" + helpHint(nullptr) +
             ")");
  return kExitUsage;
}

}  // namespace
}  // namespace fwtool

// Turns exceptions into exit codes. A Failure brings its own code; other standard exceptions share
// the render code. std::bad_alloc derives from std::exception, so its handler has to stand before
// the general one to give its own advice.
int main(int argc, char **argv) {
  try {
    return fwtool::run(argc, argv);
  } catch (const fwtool::Failure &f) {
    fwtool::printError(f.what());
    return f.code();
  } catch (const std::bad_alloc &) {
    fwtool::printError("out of memory; try smaller images or fewer --threads");
    return fwtool::kExitRender;
  } catch (const std::exception &e) {
    fwtool::printError(std::string("unexpected failure: ") + e.what());
    return fwtool::kExitRender;
  }
}
