// fraywick sheet: every edge type side by side, 4 across and 2 down in
// edge-type order, each tile full size over a checkerboard.
#include <CLI/CLI.hpp>
#include <memory>

#include "refhost/param_model.h"
#include "refhost/sample_layer.h"
#include "tools/commands.h"
#include "tools/controls.h"
#include "tools/image_files.h"
#include "tools/module_setup.h"
#include "tools/sheet_layout.h"
#include "tools/tool_error.h"
#include "tools/value_options.h"

namespace fwtool {
namespace {

// Eight tiles at four across make the two rows the help text promises.
constexpr int kSheetColumns = 4;

struct SheetArgs {
  std::string input;
  std::string output;
  std::string modulePath;
  ControlOptions controls;
  std::string threads;
  std::string sampleSize;
  bool quiet = false;
  bool force = false;
  std::string edgeType;  // refused: the sheet shows every type
};

int runSheet(const SheetArgs &args) {
  // Refused before anything else, because the loop below sets the edge type itself and a value
  // given here would have no effect.
  if (!args.edgeType.empty()) {
    throw Failure(kExitUsage, "--edge-type: the sheet shows all eight edge types; leave it out");
  }
  if (!args.sampleSize.empty() && !args.input.empty()) {
    throw Failure(kExitUsage,
                  "--sample-size applies to the built-in sample only; leave out INPUT "
                  "or --sample-size");
  }
  const int threads =
      args.threads.empty() ? 0 : static_cast<int>(parseWhole(args.threads, "--threads", 1, 1024));
  const Size sampleSize =
      args.sampleSize.empty() ? Size{640, 360} : parseSize(args.sampleSize, "--sample-size");
  // Stands before the module is loaded, so a clash of names costs no rendering. With --force the
  // comparison is skipped.
  if (!args.input.empty() && !args.force && sameFile(args.input, args.output)) {
    throw Failure(kExitUsage,
                  "--output '" + args.output + "' is the input file; pass --force to overwrite it");
  }
  // The sheet is written at the very end, so an unusable folder is reported now and not after all
  // the renders.
  checkOutputFolder(args.output);

  const std::unique_ptr<refhost::Module> module = loadModule(args.modulePath);
  const std::unique_ptr<refhost::Session> session = startSession(*module, threads);
  // Applied once, before the loop. The loop changes nothing but the edge type, so the tiles share
  // all other settings.
  applyControls(*session, args.controls);
  const refhost::Image input = args.input.empty()
                                   ? refhost::makeSampleLayer(sampleSize.width, sampleSize.height)
                                   : loadImage(args.input, [&](const std::string &line) {
                                       // A single image is loaded, so its notices go straight to
                                       // standard error without the once-per-kind filter that the
                                       // render command uses.
                                       if (!args.quiet) {
                                         std::fprintf(stderr, "note: %s\n", line.c_str());
                                       }
                                     });

  const std::int32_t edgeType = paramIndex(*session, kEdgeTypeParam);
  // The number of tiles follows the choices the loaded module offers, not a fixed eight.
  const std::int32_t types =
      static_cast<std::int32_t>(session->params().choiceNames(edgeType).size());
  std::vector<refhost::Image> tiles(static_cast<std::size_t>(types));
  for (std::int32_t type = 1; type <= types; ++type) {
    changeOrFail(*session, "Edge Type " + std::to_string(type),
                 [&](refhost::ParamModel &m) { return m.setPopup(edgeType, type); });
    // Types count from 1 and tiles from 0, so type 1 fills tile 0 and type 8 tile 7. Composing
    // relies on this order to place the types left to right.
    const refhost::Result result =
        session->render(input, tiles[static_cast<std::size_t>(type - 1)]);
    // One failed type gives up the whole sheet: the throw comes before saveImage, so no sheet with
    // a missing tile is written.
    if (!result.ok()) {
      throw Failure(kExitRender, "edge type " + std::to_string(type) +
                                     ": the render failed (code " + std::to_string(result.code) +
                                     ")" + (result.message.empty() ? "" : ": " + result.message));
    }
  }
  saveImage(args.output, composeSheet(tiles, kSheetColumns));
  if (!args.quiet) {
    // The tile size reported is that of the input, and the message goes to standard error, like
    // the notices.
    std::fprintf(stderr, "wrote %s: %d edge types, %dx%d tiles\n", args.output.c_str(), types,
                 input.width(), input.height());
  }
  return kExitOk;
}

}  // namespace

Command addSheetCommand(CLI::App &parent) {
  // The action outlives this function and shares ownership of the values the parser writes.
  auto args = std::make_shared<SheetArgs>();
  CLI::App *app = parent.add_subcommand(
      "sheet",
      "Write a contact sheet of all eight edge types (4 across, 2 down) with the same settings");
  app->add_option("INPUT", args->input, "Input PNG; the built-in sample when left out");
  app->add_option("-o,--output", args->output, "Output PNG")->required()->type_name("OUTPUT");
  addControlOptions(*app, args->controls, false);
  // Accepted here so that runSheet can refuse it with a reason, where CLI11 would otherwise report
  // an unknown option.
  app->add_option("--edge-type", args->edgeType)->group("");
  app->add_option("--threads", args->threads, "Cores to use (default: all)")->type_name("N");
  app->add_option("--sample-size", args->sampleSize,
                  "Size of the built-in sample, per tile (default 640x360)")
      ->type_name("WxH");
  app->add_flag("-q,--quiet", args->quiet, "No messages on standard error");
  app->add_flag("--force", args->force, "Allow the output to overwrite the input file");
  addModuleOption(*app, args->modulePath);
  app->footer(exitCodeHelp());
  return {app, [args] { return runSheet(*args); }};
}

}  // namespace fwtool
