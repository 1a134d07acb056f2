// fraywick bench: milliseconds per frame of the built-in sample for every
// edge type, for one or more module files side by side.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "refhost/param_model.h"
#include "refhost/sample_layer.h"
#include "tools/commands.h"
#include "tools/controls.h"
#include "tools/module_setup.h"
#include "tools/tool_error.h"
#include "tools/value_options.h"

namespace fwtool {
namespace {

struct BenchArgs {
  std::vector<std::string> modules;
  std::string size;
  std::string frames;
  std::string threads;
};

struct Contender {
  std::unique_ptr<refhost::Module> module;
  std::unique_ptr<refhost::Session> session;
  std::int32_t edgeType = 0;
};

// Mean milliseconds per frame over `frames` renders after one warm-up.
double timeType(Contender &c, std::int32_t type, const refhost::Image &input, int frames) {
  changeOrFail(*c.session, "Edge Type " + std::to_string(type),
               [&](refhost::ParamModel &m) { return m.setPopup(c.edgeType, type); });
  refhost::Image output;
  const auto render = [&] {
    const refhost::Result result = c.session->render(input, output);
    if (!result.ok()) {
      throw Failure(kExitRender, c.module->path() + ": edge type " + std::to_string(type) +
                                     ": the render failed (code " + std::to_string(result.code) +
                                     ")");
    }
  };
  render();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    render();
  }
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count() / frames;
}

int runBench(const BenchArgs &args) {
  const Size size = args.size.empty() ? Size{1920, 1080} : parseSize(args.size, "--size");
  const int frames =
      args.frames.empty() ? 10 : static_cast<int>(parseWhole(args.frames, "--frames", 1, 100000));
  const int threads =
      args.threads.empty() ? 0 : static_cast<int>(parseWhole(args.threads, "--threads", 1, 1024));
  const std::vector<std::string> paths =
      args.modules.empty() ? std::vector<std::string>{defaultModulePath()} : args.modules;

  std::vector<Contender> contenders;
  for (const std::string &path : paths) {
    Contender c;
    c.module = loadModule(path);
    c.session = startSession(*c.module, threads);
    c.edgeType = paramIndex(*c.session, kEdgeTypeParam);
    contenders.push_back(std::move(c));
  }
  const refhost::Image input = refhost::makeSampleLayer(size.width, size.height);
  const std::vector<std::string> names =
      contenders.front().session->params().choiceNames(contenders.front().edgeType);

  std::printf("Built-in sample %dx%d, %d frames after one warm-up, %s threads\n", size.width,
              size.height, frames, args.threads.empty() ? "all" : args.threads.c_str());
  for (std::size_t m = 0; m < contenders.size(); ++m) {
    std::printf("  [%zu] %s\n", m + 1, contenders[m].module->path().c_str());
  }
  std::printf("%-18s", "Edge type");
  for (std::size_t m = 0; m < contenders.size(); ++m) {
    std::printf("  [%zu] ms/frame", m + 1);
  }
  if (contenders.size() > 1) {
    std::printf("  [1]/[2]");
  }
  std::printf("\n");
  for (std::size_t t = 0; t < names.size(); ++t) {
    const auto type = static_cast<std::int32_t>(t + 1);
    std::printf("%d %-16s", type, names[t].c_str());
    std::vector<double> ms;
    // Each type runs on every module in turn, so drift in machine load
    // falls on all of them alike.
    for (Contender &c : contenders) {
      ms.push_back(timeType(c, type, input, frames));
      std::printf("  %13.3f", ms.back());
      std::fflush(stdout);
    }
    if (ms.size() > 1) {
      std::printf("  %7.2f", ms[1] > 0 ? ms[0] / ms[1] : 0.0);
    }
    std::printf("\n");
  }
  return kExitOk;
}

}  // namespace

Command addBenchCommand(CLI::App &parent) {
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
  app->footer(exitCodeHelp());
  return {app, [args] { return runBench(*args); }};
}

}  // namespace fwtool
