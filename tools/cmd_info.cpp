// fraywick info: the registration properties the module file declares,
// read from the file without loading it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "refhost/module_file.h"
#include "tools/commands.h"
#include "tools/module_setup.h"
#include "tools/tool_error.h"

namespace fwtool {
namespace {

// Prints the value in both bases, for instance 33 (0x00000021): decimal suits the versions,
// hexadecimal lets single flag bits be read off.
void printNumber(const char *label, std::uint32_t value) {
  std::printf("%-22s %u (0x%08X)\n", label, value, value);
}

void printText(const char *label, std::string_view value) {
  // A string_view need not end in a zero byte, so the length goes along as the precision, which
  // printf expects as an int.
  std::printf("%-22s %.*s\n", label, static_cast<int>(value.size()), value.data());
}

}  // namespace

Command addInfoCommand(CLI::App &parent) {
  // Owned jointly with the action, which runs after parsing, when this function's locals are gone.
  auto modulePath = std::make_shared<std::string>();
  CLI::App *app = parent.add_subcommand(
      "info", "Print the registration properties the module declares (read without loading it)");
  addModuleOption(*app, *modulePath);
  app->footer(exitCodeHelp());
  return {app, [modulePath] {
            refhost::PropertyList list;
            // An empty string means success; otherwise the text completes the sentence of the
            // message below, and nothing has been printed yet.
            const std::string error = refhost::readModuleProperties(*modulePath, list);
            if (!error.empty()) {
              throw Failure(kExitModule, "cannot read the module " + error +
                                             "; build it, or pass --module PATH");
            }
            printText("Module", *modulePath);
            printText("Kind", list.kind);
            // The name and the category go through displayText, while the kind, entry point and
            // match name are printed as they are held in the list.
            printText("Name", refhost::displayText(list.name));
            printText("Category", refhost::displayText(list.category));
            printText("Entry point", list.entryPoint);
            printText("Match name", list.matchName);
            printNumber("Interface version", list.interfaceVersion);
            printNumber("Standard version", list.standardVersion);
            printNumber("Effect version", list.effectVersion);
            printNumber("Information flags", list.infoFlags);
            printNumber("Global flags", list.globalFlags);
            printNumber("Global flags 2", list.globalFlags2);
            printNumber("Reserved flags", list.reservedFlags);
            std::fflush(stdout);
            return static_cast<int>(kExitOk);
          }};
}

}  // namespace fwtool
