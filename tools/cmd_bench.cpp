// fraywick bench: milliseconds per frame of the built-in sample for every
// edge type, for one or more module files side by side.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "refhost/param_model.h"
#include "refhost/sample_layer.h"
#include "refhost/session.h"
#include "refhost/stopwatch.h"
#include "tools/commands.h"
#include "tools/controls.h"
#include "tools/module_setup.h"
#include "tools/tool_error.h"
#include "tools/value_options.h"

namespace fwtool {
namespace {

// Times renders of the built-in sample and prints a row of medians for each edge type. The option
// texts are stored here while the command line is parsed and turned into numbers only when the
// command runs. Each module file then gets its own session with the same controls, and all of them
// render one shared input. For each type the popup is set, one uncounted render is made, the timed
// rounds follow, and the figures are reduced to medians and printed before the next type starts.
struct BenchArgs {
  std::vector<std::string> modules;
  std::string size;
  std::string frames;
  std::string threads;
  bool phases = false;
  ControlOptions controls;  // applied to every edge type's renders
};

// One module file with the session started from it. Members are destroyed in reverse order, so the
// session goes before the module it was started from; keep the module declared first.
struct Contender {
  std::unique_ptr<refhost::Module> module;
  std::unique_ptr<refhost::Session> session;
  // The index of the edge type parameter in this module, not the number of an edge type.
  std::int32_t edgeType = 0;
};

// One render's milliseconds: the whole of it, and its phases as the
// session split them.
struct FrameTimes {
  // Measured here around the whole render call, apart from the phases, which the session reports
  // itself.
  double frame = 0.0;
  refhost::RenderPhases phases;
};

// One render of the input with the contender's edge type.
FrameTimes timeFrame(Contender &c, std::int32_t type, const refhost::Image &input,
                     refhost::Image &output) {
  const refhost::StopwatchStart start = refhost::stopwatchStart();
  const refhost::Result result = c.session->render(input, output);
  // The clock is read before the result is examined, so the error handling is not part of the
  // time.
  const double ms = refhost::msSince(start);
  // A failed render ends the whole bench, since its time would mean nothing in a median.
  if (!result.ok()) {
    throw Failure(kExitRender, c.module->path() + ": edge type " + std::to_string(type) +
                                   ": the render failed (code " + std::to_string(result.code) +
                                   ")");
  }
  // The phases belong to the session's latest render, so they are fetched before it renders again.
  return FrameTimes{ms, c.session->lastRenderPhases()};
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. For
// example 4, 1, 3 gives 3, and 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2.0;
}

// Each figure's median over the frames, figure by figure.
FrameTimes medianOf(const std::vector<FrameTimes> &frames) {
  const auto of = [&](auto figure) {
    std::vector<double> v;
    for (const FrameTimes &f : frames) v.push_back(figure(f));
    return median(v);
  };
  using refhost::RenderPhases;
  // Each phase has its own median, possibly from different frames, so the phases need not add up
  // to the frame's figure. With copy times 1, 5, 2 and pixel times 9, 1, 2 the medians are 2 and
  // 2, yet the median of the sums 10, 6, 4 is 6.
  const auto phase = [&](double RenderPhases::*field) {
    return of([field](const FrameTimes &f) { return f.phases.*field; });
  };
  // Designated initialisers must follow the order in which the fields are declared, which is why
  // this order differs from that of the printed columns.
  return FrameTimes{.frame = of([](const FrameTimes &f) { return f.frame; }),
                    .phases = RenderPhases{.copyMs = phase(&RenderPhases::copyMs),
                                           .borderMs = phase(&RenderPhases::borderMs),
                                           .pixelsMs = phase(&RenderPhases::pixelsMs),
                                           .moduleMs = phase(&RenderPhases::moduleMs)}};
}

// Median milliseconds per frame of each contender for one edge type. The
// contenders render in turn, frame by frame, each round starting with the
// next one, so a drift in machine load or a stall falls on all of them
// alike and no module always follows the same other; the median leaves
// out the odd frame a neighbour slowed.
std::vector<FrameTimes> timeType(std::vector<Contender> &contenders, std::int32_t type,
                                 const refhost::Image &input, int frames) {
  // Each contender keeps one output image for all its renders of this type, the warm-up included.
  std::vector<refhost::Image> outputs(contenders.size());
  for (std::size_t m = 0; m < contenders.size(); ++m) {
    Contender &c = contenders[m];
    // The setting stays in the session, so it is made once, outside the timed rounds.
    changeOrFail(*c.session, "Edge Type " + std::to_string(type),
                 [&](refhost::ParamModel &p) { return p.setPopup(c.edgeType, type); });
    timeFrame(c, type, input, outputs[m]);  // warm-up, not counted
  }
  std::vector<std::vector<FrameTimes>> ms(contenders.size());
  for (int i = 0; i < frames; ++i) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      // With three contenders the rounds run 0 1 2, then 1 2 0, then 2 0 1. Results are filed
      // under m, so the columns keep the order of the modules.
      const std::size_t m = (static_cast<std::size_t>(i) + k) % contenders.size();
      ms[m].push_back(timeFrame(contenders[m], type, input, outputs[m]));
    }
  }
  std::vector<FrameTimes> medians;
  for (const std::vector<FrameTimes> &times : ms) {
    medians.push_back(medianOf(times));
  }
  return medians;
}

int runBench(const BenchArgs &args) {
  const Size size = args.size.empty() ? Size{1920, 1080} : parseSize(args.size, "--size");
  // The lower bound of 1 also guarantees that the median has a value to work on.
  const int frames =
      args.frames.empty() ? 10 : static_cast<int>(parseWhole(args.frames, "--frames", 1, 100000));
  // 0 stands for all threads. It cannot be typed, because the accepted range starts at 1.
  const int threads =
      args.threads.empty() ? 0 : static_cast<int>(parseWhole(args.threads, "--threads", 1, 1024));
  const std::vector<std::string> paths =
      args.modules.empty() ? std::vector<std::string>{defaultModulePath()} : args.modules;

  std::vector<Contender> contenders;
  for (const std::string &path : paths) {
    Contender c;
    c.module = loadModule(path);
    c.session = startSession(*c.module, threads);
    // Applied once per session and left in place; later only the edge type changes.
    applyControls(*c.session, args.controls);
    c.edgeType = paramIndex(*c.session, kEdgeTypeParam);
    contenders.push_back(std::move(c));
  }
  const refhost::Image input = refhost::makeSampleLayer(size.width, size.height);
  // The first module's choices decide the rows, and the same type numbers are then set in every
  // other module.
  const std::vector<std::string> names =
      contenders.front().session->params().choiceNames(contenders.front().edgeType);

  const std::string controls = describeControls(args.controls);
  const std::string cores = threads == 0   ? "all threads"
                            : threads == 1 ? "1 thread"
                                           : std::to_string(threads) + " threads";
  std::printf("Built-in sample %dx%d, median of %d frame%s after one warm-up, %s, %s\n", size.width,
              size.height, frames, frames == 1 ? "" : "s", cores.c_str(),
              controls.empty() ? "default controls" : ("controls " + controls).c_str());
  for (std::size_t m = 0; m < contenders.size(); ++m) {
    std::printf("  [%zu] %s\n", m + 1, contenders[m].module->path().c_str());
  }
  // 18 columns match the start of a row: one digit, a space and a name padded to 16.
  std::printf("%-18s", "Edge type");
  for (std::size_t m = 0; m < contenders.size(); ++m) {
    std::printf("  [%zu] ms/frame", m + 1);
    // Each heading is nine characters wide, like the two spaces and seven-wide number below it,
    // and the order must match the values printed in the rows.
    if (args.phases) std::printf("     copy   module   border   pixels");
  }
  // The ratio covers only the first two modules, even when more are given.
  if (contenders.size() > 1) {
    std::printf("  [1]/[2]");
  }
  std::printf("\n");
  std::fflush(stdout);
  for (std::size_t t = 0; t < names.size(); ++t) {
    // Popup choices count from 1 while the names are indexed from 0.
    const auto type = static_cast<std::int32_t>(t + 1);
    std::printf("%d %-16s", type, names[t].c_str());
    // Shows the type's name while its renders are still running.
    std::fflush(stdout);
    const std::vector<FrameTimes> ms = timeType(contenders, type, input, frames);
    for (const FrameTimes &v : ms) {
      std::printf("  %13.3f", v.frame);
      if (args.phases) {
        std::printf("  %7.3f  %7.3f  %7.3f  %7.3f", v.phases.copyMs, v.phases.moduleMs,
                    v.phases.borderMs, v.phases.pixelsMs);
      }
    }
    if (ms.size() > 1) {
      // Above 1 means the first module is slower: 6 ms against 4 ms prints 1.50. A zero divisor
      // prints 0.00.
      std::printf("  %7.2f", ms[1].frame > 0 ? ms[0].frame / ms[1].frame : 0.0);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return kExitOk;
}

}  // namespace

Command addBenchCommand(CLI::App &parent) {
  // The parser writes into these fields after this function has returned, so they live on the
  // heap, and the returned callback holds a share that keeps them alive.
  auto args = std::make_shared<BenchArgs>();
  CLI::App *app = parent.add_subcommand(
      "bench", "Time every edge type on the built-in sample, for one or more module files");
  app->add_option("--module", args->modules,
                  "Module file to time (repeat to compare; default: the fraywick.so beside this "
                  "program)")
      ->type_name("PATH");
  app->add_option("--size", args->size, "Sample size (default 1920x1080)")->type_name("WxH");
  app->add_option("--frames", args->frames, "Timed frames per edge type (default 10)")
      ->type_name("N");
  app->add_option("--threads", args->threads, "Cores per render (default: all)")->type_name("N");
  app->add_flag("--phases", args->phases,
                "Also split each median frame into the host's copy, the module's own work, the "
                "border pass and the pixels");
  // Every edge type is timed, so the controls leave --edge-type out.
  addControlOptions(*app, args->controls, false);
  app->footer(exitCodeHelp());
  return {app, [args] { return runBench(*args); }};
}

}  // namespace fwtool
