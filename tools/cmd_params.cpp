// fraywick params: the parameter table as the module registered it, read
// from the host's copies of the definitions.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "refhost/param_model.h"
#include "tools/commands.h"
#include "tools/module_setup.h"
#include "tools/tool_error.h"

namespace fwtool {
namespace {

using Row = std::vector<std::string>;

// Works in two passes, since no line can be padded before the widest cell of each column is known.
// The header is an ordinary first row and so counts towards the widths.
void printTable(const std::vector<Row> &rows) {
  std::vector<std::size_t> widths;
  for (const Row &row : rows) {
    // Only ever grows the list, so rows of different lengths are accepted.
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], row[c].size());
    }
  }
  for (const Row &row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) {
        // Pads to the column width plus a gap of two: a 3-character cell in a column 10 wide gets
        // 9 spaces. The last cell gets none, so lines have no padding at their end.
        line.append(widths[c] - row[c].size() + 2, ' ');
      }
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

Command addParamsCommand(CLI::App &parent) {
  auto modulePath = std::make_shared<std::string>();
  CLI::App *app = parent.add_subcommand(
      "params", "Print the parameters the module registers, with defaults and ranges");
  addModuleOption(*app, *modulePath);
  app->footer(exitCodeHelp());
  return {app, [modulePath] {
            const std::unique_ptr<refhost::Module> module = loadModule(*modulePath);
            // One thread is enough, as the command reads definitions and renders nothing.
            const std::unique_ptr<refhost::Session> session = startSession(*module, 1);
            // A reference into the session, which therefore has to stay alive until the rows are
            // built.
            const refhost::ParamModel &model = session->params();
            std::vector<Row> rows = {
                {"Index", "Name", "Kind", "Default", "Valid range", "Slider range", "State"}};
            // Starts at 1, so parameter 0 has no row in the table.
            for (std::int32_t i = 1; i < model.count(); ++i) {
              const refhost::ParamInfo info = model.info(i);
              // The dash keeps an empty cell visible, so a missing default or range is not taken
              // for a shifted column.
              rows.push_back({std::to_string(info.index), info.name, info.kind,
                              info.defaultText.empty() ? "-" : info.defaultText,
                              info.validRange.empty() ? "-" : info.validRange,
                              info.sliderRange.empty() ? "-" : info.sliderRange,
                              info.enabled ? "enabled" : "disabled"});
            }
            printTable(rows);
            std::fflush(stdout);
            return static_cast<int>(kExitOk);
          }};
}

}  // namespace fwtool
